// Renders the figure gallery to PNG and PDF: one page per group of artists and options, drawn
// the same way by bench/peers/gallery.py with the usual Python plotting stack for comparison.
// Usage: vx_gallery OUTPUT_DIR
#include <QDir>
#include <QGuiApplication>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "figure/figure.h"

using namespace vx::fig;

namespace {

std::vector<double> linspace(double a, double b, int n) {
    std::vector<double> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) v[std::size_t(i)] = a + (b - a) * i / (n - 1);
    return v;
}

template <class F>
std::vector<double> map(const std::vector<double>& x, F f) {
    std::vector<double> y;
    y.reserve(x.size());
    for (double v : x) y.push_back(f(v));
    return y;
}

// 1. Lines: the five line styles, the colour cycle, labels, legend "best", grid.
void lines(Figure& fig) {
    auto ax = fig.add_subplot();
    auto x = linspace(0, 10, 200);
    const LineStyle styles[] = {LineStyle::Solid, LineStyle::Dashed, LineStyle::Dotted,
                                LineStyle::DashDot, LineStyle::Solid};
    const char* names[] = {"Contínua", "Tracejada", "Pontilhada", "Traço-Ponto", "Grossa"};
    for (int k = 0; k < 5; ++k) {
        ax->plot(
            x,
            map(x, [&](double v) { return std::sin(v + k * 0.6) * std::exp(-v / 12) + k * 0.3; }),
            {.linestyle = styles[k], .linewidth = k == 4 ? 3.2 : 2.0, .label = names[k]});
    }
    ax->set_title("Estilos de linha", {.fontsize = 16, .pad = 10});
    ax->set_xlabel("Tempo (s)", {.fontsize = 14});
    ax->set_ylabel("Sinal (u.a.)", {.fontsize = 14});
    ax->tick_params(Which::Both, {.labelsize = 12});
    ax->grid(true, Which::Both, {.linestyle = LineStyle::Dashed, .alpha = 0.5, .color = "black"});
    ax->legend({.loc = "best", .fontsize = 10});
}

// 2. Markers: the ten markers of the curve format plus the right-pointing triangle.
void markers(Figure& fig) {
    auto ax = fig.add_subplot();
    const Marker ms[] = {Marker::Circle,       Marker::Square,  Marker::TriangleUp,
                         Marker::TriangleDown, Marker::Diamond, Marker::Plus,
                         Marker::Cross,        Marker::Star,    Marker::Point,
                         Marker::TriangleRight};
    const char* names[] = {"Círculo", "Quadrado", "Triângulo ▲", "Triângulo ▼", "Diamante",
                           "Cruz",    "X",        "Estrela",     "Ponto",       "Triângulo ▶"};
    auto x = linspace(0, 9, 10);
    for (int k = 0; k < 10; ++k) {
        ax->plot(x, map(x, [&](double v) { return k + 0.3 * std::sin(v); }),
                 {.linestyle = k % 2 ? LineStyle::None : LineStyle::Solid,
                  .marker = ms[k],
                  .linewidth = 1.0,
                  .markersize = 8,
                  .label = names[k],
                  .markers_clipped = false});
    }
    ax->set_xlim(0, 9);
    ax->set_title("Marcadores", {.fontsize = 16, .pad = 10});
    ax->legend({.loc = "center right", .fontsize = 9, .shadow = true});
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("gallery");
    QDir().mkpath(out);
    struct Page {
        const char* name;
        std::function<void(Figure&)> make;
    };
    std::vector<Page> pages = {{"01_lines", lines}, {"02_markers", markers}};
    for (const auto& p : pages) {
        Figure fig;
        p.make(fig);
        QString base = out + "/" + p.name;
        bool ok = fig.save_png(base + ".png", 100) && fig.save_pdf(base + ".pdf");
        std::printf("%s %s\n", p.name, ok ? "ok" : "FAILED");
    }
    return 0;
}
