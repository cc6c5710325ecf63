// Renders the figure gallery to PNG and PDF: one page per group of artists and options, drawn
// the same way by bench/peers/gallery.py with the usual Python plotting stack for comparison.
// Usage: vx_gallery OUTPUT_DIR
#include <QDir>
#include <QGuiApplication>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "figure/figure.h"

using namespace vx::fig;

namespace {

// Returns n evenly spaced values with both ends included, so n must be at least 2; n = 1 would
// divide zero by zero and give NaN. Multiplying by i before dividing keeps whole steps exact:
// linspace(0, 9, 10) computes 9 * i / 9 and yields 0, 1, ..., 9.
std::vector<double> linspace(double a, double b, int n) {
    std::vector<double> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) v[std::size_t(i)] = a + (b - a) * i / (n - 1);
    return v;
}

// Calls f once per element, from first to last, so a stateful f gives a repeatable result; fit()
// relies on this for its noise. An empty x gives an empty vector.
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
    // styles and names are matched by index. The fifth entry repeats Solid and is told apart by
    // its 3.2 line width, set for k == 4 below.
    const LineStyle styles[] = {LineStyle::Solid, LineStyle::Dashed, LineStyle::Dotted,
                                LineStyle::DashDot, LineStyle::Solid};
    const char* names[] = {"Contínua", "Tracejada", "Pontilhada", "Traço-Ponto", "Grossa"};
    // Each curve is shifted in phase by 0.6 and raised by 0.3 per step of k, so the five stay
    // distinguishable. No colour is passed, which leaves the choice to the axes' colour cycle.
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
    // ms, names and the loop bound of 10 go together: a marker added here needs its name at the
    // same index and a larger bound.
    const Marker ms[] = {Marker::Circle,       Marker::Square,  Marker::TriangleUp,
                         Marker::TriangleDown, Marker::Diamond, Marker::Plus,
                         Marker::Cross,        Marker::Star,    Marker::Point,
                         Marker::TriangleRight};
    const char* names[] = {"Círculo", "Quadrado", "Triângulo ▲", "Triângulo ▼", "Diamante",
                           "Cruz",    "X",        "Estrela",     "Ponto",       "Triângulo ▶"};
    auto x = linspace(0, 9, 10);
    // Row k stays within k - 0.3 and k + 0.3, so neighbouring rows never overlap. Odd rows have
    // markers alone and even rows have a line through them, which shows both cases in the plot and
    // in the legend.
    for (int k = 0; k < 10; ++k) {
        ax->plot(x, map(x, [&](double v) { return k + 0.3 * std::sin(v); }),
                 {.linestyle = k % 2 ? LineStyle::None : LineStyle::Solid,
                  .marker = ms[k],
                  .linewidth = 1.0,
                  .markersize = 8,
                  .label = names[k],
                  .markers_clipped = false});
    }
    // The limits fall exactly on the first and last samples, so those markers sit across the
    // frame's edge. This is where markers_clipped = false matters.
    ax->set_xlim(0, 9);
    ax->set_title("Marcadores", {.fontsize = 16, .pad = 10});
    ax->legend({.loc = "center right", .fontsize = 9, .shadow = true});
}

// Axes styling as the Style tab applies it: foreground/background, ticks, frame, grid.
void style(Axes& ax, Figure& fig, bool dark, bool box, bool grid, int f = 14) {
    // Takes f as the base font size and derives the others from it: f = 14 gives tick labels of 12
    // and a legend of 10. The title and axis labels are not touched, so a dark page must also pass
    // a light colour to labels().
    std::string fg = dark ? "white" : "black", bg = dark ? "#1a1a2e" : "white";
    ax.tick_params(Which::Both, {.color = fg, .labelsize = double(f - 2)});
    for (Side s : {Side::Left, Side::Right, Side::Bottom, Side::Top})
        ax.spine(s).color = to_color(fg);
    if (!box) {
        ax.spine(Side::Top).visible = false;
        ax.spine(Side::Right).visible = false;
    }
    // The background is set on the axes and on the whole figure, so on a page with several panels
    // the last call decides the figure's colour.
    ax.set_facecolor(to_color(bg));
    fig.set_facecolor(to_color(bg));
    if (grid)
        ax.grid(true, Which::Both, {.linestyle = LineStyle::Dashed, .alpha = 0.5, .color = fg});
    // The handles are looked up at the time of the call, so style() has to come after the labelled
    // artists are added. Axes without handles get no legend.
    if (!ax.legend_handles().empty())
        ax.legend({.loc = "best",
                   .fontsize = double(f - 4),
                   .facecolor = bg,
                   .edgecolor = fg,
                   .labelcolor = fg});
}

// The title is two points larger than the axis labels, 16 over 14 by default. One colour serves
// all three texts, and tick labels are left to style().
void labels(Axes& ax, const std::string& title, const std::string& xl, const std::string& yl,
            int f = 14, const std::string& color = "black") {
    ax.set_title(title, {.fontsize = double(f + 2), .pad = 10, .color = color});
    ax.set_xlabel(xl, {.fontsize = double(f), .color = color});
    ax.set_ylabel(yl, {.fontsize = double(f), .color = color});
}

// 3. A fitted peak: data markers, dashed red fit, the result box, open frame.
void fit(Figure& fig) {
    auto ax = fig.add_subplot();
    auto x = linspace(-5, 5, 60);
    // A fixed seed gives the same noise in every run, so the page can be compared between runs.
    std::uint64_t st = 7;
    auto noise = [&] {
        // One step of a linear congruential generator. The arithmetic is unsigned, so overflow
        // simply wraps modulo 2^64.
        st = st * 6364136223846793005ULL + 1442695040888963407ULL;
        // Dropping 11 bits leaves 53, as many as a double holds exactly. Scaling by 2^-53 gives
        // [0, 1), and subtracting 0.5 centres it on zero, so after the factor 0.15 the noise lies
        // between -0.075 and 0.075.
        return double(st >> 11) * 0x1.0p-53 - 0.5;
    };
    // A Gaussian of height 3 centred at 0.7 on a base of 0.1. The divisor 1.62 is 2 * 0.9², so
    // sigma is 0.9, in line with the values written in the result box.
    auto y = map(x, [&](double v) {
        return 3 * std::exp(-(v - 0.7) * (v - 0.7) / 1.62) + 0.1 + 0.15 * noise();
    });
    ax->plot(x, y,
             {.color = "#2980b9",
              .linestyle = LineStyle::None,
              .marker = Marker::Circle,
              .markersize = 6,
              .zorder = 3,
              .label = "Dados",
              .picker = 8.0});
    // The curve uses the same formula without noise, on 2000 points rather than 60 so that it
    // looks smooth. Its zorder of 6 puts it over the markers at 3. If the formula changes, change
    // both places.
    auto xf = linspace(-5, 5, 2000);
    ax->plot(xf,
             map(xf, [](double v) { return 3 * std::exp(-(v - 0.7) * (v - 0.7) / 1.62) + 0.1; }),
             {.color = "#e74c3c",
              .linestyle = LineStyle::Dashed,
              .linewidth = 2.0,
              .zorder = 6,
              .label = "Fit: Gaussiano"});
    // The text is fixed and no fit is run here, so the numbers must be edited by hand if the
    // curve's constants change. The position is a fraction of the axes, which keeps the box in its
    // corner whatever the data range.
    ax->text(
        0.02, 0.98,
        "Modelo: Gaussiano\nR² = 0.987654\nA  = 3.00012e+00\nμ  = 7.00031e-01\nσ  = 9.00107e-01",
        {.coords = Coords::Axes,
         .va = VAlign::Top,
         .fontsize = 9,
         .family = FontFamily::Mono,
         .bbox = BoxProps{.pad = 0.5, .edgecolor = "gray", .alpha = 0.88}});
    labels(*ax, "Ajuste Gaussiano", "Deslocamento Raman (cm⁻¹)", "Intensidade (u.a.)");
    style(*ax, fig, false, false, false);
}

// 4. Dark mode with grid and full box.
void dark(Figure& fig) {
    auto ax = fig.add_subplot();
    // Two full periods of the sine. Its amplitude is the same exp(-v / 8) that is drawn as the
    // envelope, so the curve touches the envelope at the crests and never rises above it.
    auto x = linspace(0, 4 * M_PI, 400);
    ax->plot(x, map(x, [](double v) { return std::sin(v) * std::exp(-v / 8); }),
             {.color = "#f1c40f", .linewidth = 2.0, .label = "Amortecida"});
    ax->plot(x, map(x, [](double v) { return std::exp(-v / 8); }),
             {.color = "#1abc9c",
              .linestyle = LineStyle::DashDot,
              .linewidth = 1.5,
              .label = "Envelope"});
    // White is passed explicitly because style() recolours the ticks, frame and legend but not
    // these three texts.
    labels(*ax, "Modo escuro", "t (ms)", "Amplitude", 14, "white");
    style(*ax, fig, true, true, true);
}

// 5. Bands, horizontal lines and a multi-line box with wide line spacing.
void bands(Figure& fig) {
    auto ax = fig.add_subplot();
    auto x = linspace(0, 0.2, 300);
    // With t = 0 the inner fraction is 0.5, so the curve starts at 1 - 0.25 / 1.5 = 0.8333, the
    // value written in the I(0) label below.
    auto mean = map(x, [](double t) { return 1.0 - 0.25 / (1 + 0.5 * 0.003 / (0.003 + 2 * t)); });
    // lo and hi repeat the formula of mean and move it by 0.01 + 0.02 * t, so the band's
    // half-width grows from 0.010 at t = 0 to 0.014 at t = 0.2. A change to mean must be made in
    // all three or the curve leaves the middle of its band.
    auto lo = map(x, [&](double t) {
        return 1.0 - 0.25 / (1 + 0.5 * 0.003 / (0.003 + 2 * t)) - 0.01 - 0.02 * t;
    });
    auto hi = map(x, [&](double t) {
        return 1.0 - 0.25 / (1 + 0.5 * 0.003 / (0.003 + 2 * t)) + 0.01 + 0.02 * t;
    });
    ax->fill_between(
        x, lo, hi, {.color = "#3498db", .alpha = 0.2, .zorder = 2, .label = "Incerteza ±σ  (n=4)"});
    ax->plot(x, mean,
             {.color = "#2980b9",
              .marker = Marker::Circle,
              .linewidth = 3.2,
              .markersize = 4,
              .zorder = 4,
              .label = "Média  (n=4)"});
    ax->axhline(mean.front(), {.color = "#27ae60",
                               .linestyle = LineStyle::Dotted,
                               .linewidth = 1.2,
                               .alpha = 0.8,
                               .label = "I(0)  = 8.3333e-01"});
    ax->axhline(mean.back(), {.color = "#e67e22",
                              .linestyle = LineStyle::Dotted,
                              .linewidth = 1.2,
                              .alpha = 0.8,
                              .label = "I(∞) = 9.9000e-01"});
    ax->text(
        0.012, 0.985, "I(t) = I₀·[1 − θ/2·ln(...)]\nθ  = 0.5000\ntc = 3.0000e-03 s\nR² = 0.99871",
        {.coords = Coords::Axes,
         .va = VAlign::Top,
         .fontsize = 8.5,
         .family = FontFamily::Mono,
         .linespacing = 1.45,
         .zorder = 10,
         .bbox = BoxProps{.pad = 0.55, .edgecolor = "#2980b9", .linewidth = 1.2, .alpha = 0.92}});
    labels(*ax, "Lente Térmica — Média de 4 medição(ões)", "Tempo (s)", "I(t) / I(∞)");
    style(*ax, fig, false, false, true);
}

// Sample rows shared by pages 6 and 7. Each row has four cells to match the four headings that the
// callers pass separately; the last row holds dashes, to show a sample without results.
std::vector<std::vector<std::string>> batch_rows() {
    return {{"Amostra A", "0.4123", "2.871e-03", "0.99871"},
            {"Amostra B", "0.3988", "2.915e-03", "0.99802"},
            {"Amostra C", "0.4410", "2.799e-03", "0.99913"},
            {"Amostra D", "—", "—", "—"}};
}

// Treats row 0 as the heading, so it suits tables created with column names. It sets properties on
// cells that already exist and must therefore run after table().
void style_table(Table& t) {
    for (int r = 0; r < t.rows(); ++r)
        for (int c = 0; c < t.cols(); ++c) {
            TableCell& cell = t.cell(r, c);
            cell.edgecolor = to_color("#c9d6e0");
            if (r == 0) {
                cell.facecolor = to_color("#1a2a3a");
                cell.textcolor = to_color("white");
                cell.bold = true;
            } else {
                // Counting starts after the heading: row 1 is white, row 2 tinted, row 3 white
                // again. The first column is bold because it holds the sample names.
                cell.facecolor = to_color(r % 2 == 1 ? "#ffffff" : "#eef3f7");
                if (c == 0) cell.bold = true;
            }
        }
}

// 6. Two rows with height ratio 2.2 and spacing 0.35: overlay of samples above, table below.
void two_rows(Figure& fig) {
    GridSpec g;
    // The ratio gives the upper panel 2.2 / 3.2, about 69 %, of the height the two panels share.
    g.height_ratios = {2.2, 1};
    g.hspace = 0.35;
    auto axes = fig.subplots(2, 1, g);
    const char* palette[] = {"#f1c40f", "#e91e63", "#1abc9c", "#2ecc71"};
    auto x = linspace(0, 10, 300);
    for (int i = 0; i < 4; ++i) {
        // The decay rates are 0.3, 0.4, 0.5 and 0.6, labelled A to D. Each sample is its pure
        // exponential plus a ripple of 0.02, and the exponential alone is then drawn over it at a
        // higher zorder.
        double k = 0.3 + 0.1 * i;
        axes[0]->plot(x,
                      map(x, [&](double v) { return std::exp(-k * v) + 0.02 * std::sin(7 * v); }),
                      {.color = palette[i],
                       .linewidth = 2.6,
                       .alpha = 0.9,
                       .zorder = 3,
                       .label = "Amostra " + std::string(1, char('A' + i))});
        // Left without a label on purpose: four red curves would otherwise add four identical
        // legend entries.
        axes[0]->plot(x, map(x, [&](double v) { return std::exp(-k * v); }),
                      {.color = "#e74c3c", .linewidth = 1.7, .zorder = 6});
    }
    // An empty curve draws nothing but carries the label, so the legend shows one entry that
    // stands for all four red curves. Its colour and width must match theirs.
    axes[0]->plot({}, {}, {.color = "#e74c3c", .linewidth = 1.7, .label = "Ajuste teórico"});
    axes[0]->legend({.fontsize = 9, .framealpha = 0.9});
    axes[0]->set_title("Lote: 4 amostras", {.fontsize = 14, .pad = 10});
    // Without its axis the lower panel shows just the table.
    axes[1]->set_axis_off();
    auto t = axes[1]->table(batch_rows(), {"Amostra", "θ", "tc (s)", "R²"},
                            {.fontsize = 11, .row_scale = 1.6});
    style_table(*t);
}

// 7. The parameter table as a figure.
void table(Figure& fig) {
    auto ax = fig.add_subplot();
    ax->set_axis_off();
    ax->set_title("Parâmetros do Lote",
                  {.fontsize = 14, .pad = 12, .bold = true, .color = "#1a2a3a"});
    // The headings, rows and sizes are those of page 6, so the two pages differ in the space
    // around the table and not in its content.
    auto t = ax->table(batch_rows(), {"Amostra", "θ", "tc (s)", "R²"},
                       {.fontsize = 11, .row_scale = 1.6});
    style_table(*t);
}

// 8. Calibration: square markers, fit line beneath, categorical ticks, equation box.
void calibration(Figure& fig) {
    auto ax = fig.add_subplot();
    std::vector<double> x = {1, 2, 3, 4, 5}, y = {0.41, 0.52, 0.58, 0.71, 0.80};
    ax->plot(x, y,
             {.color = "#2c3e50",
              .linestyle = LineStyle::None,
              .marker = Marker::Square,
              .markersize = 8,
              .zorder = 5,
              .label = "Dados"});
    // Two points are enough for a straight line. They come from the equation in the box below:
    // 0.0970 * 1 + 0.3180 = 0.415 and 0.0970 * 5 + 0.3180 = 0.803.
    ax->plot({1, 5}, {0.415, 0.803},
             {.color = "#e74c3c", .linewidth = 2.0, .zorder = 4, .label = "Ajuste Linear"});
    // The points stay at x = 1 to 5 and only the tick texts name concentrations, so there must be
    // one text per tick.
    ax->set_xticks(x, {"10 mM", "20 mM", "30 mM", "40 mM", "50 mM"});
    ax->set_ylabel("θ", {.fontsize = 14});
    ax->text(0.04, 0.96, "y = 0.0970·x + 0.3180\nR² = 0.9912",
             {.coords = Coords::Axes,
              .va = VAlign::Top,
              .fontsize = 10,
              .family = FontFamily::Mono,
              .bbox = BoxProps{.pad = 0.4, .edgecolor = "gray", .alpha = 0.9}});
    ax->legend({.loc = "lower right", .fontsize = 9, .framealpha = 0.9});
    ax->set_title("Curva de Calibração", {.fontsize = 16, .pad = 10});
}

// 9. Stacked spectra with their names at the right end, no y ticks.
void stack(Figure& fig) {
    auto ax = fig.add_subplot();
    const char* palette[] = {"#f1c40f", "#e91e63", "#1abc9c", "#2ecc71", "#7f8c8d"};
    auto x = linspace(200, 1800, 800);
    for (int i = 0; i < 5; ++i) {
        // Every spectrum has fixed peaks at 1350 and 520 and one that moves by 30 per spectrum,
        // from 1000 to 1120. The tallest is 1 high and the offset is 1.2, so at any x a trace
        // stays at least 0.2 above the one below.
        auto y = map(x, [&](double v) {
            return 1.2 * i + std::exp(-std::pow((v - 1000 - 30 * i) / 25, 2)) +
                   0.6 * std::exp(-std::pow((v - 1350) / 40, 2)) +
                   0.3 * std::exp(-std::pow((v - 520) / 60, 2));
        });
        std::string name = "Espectro " + std::to_string(i + 1);
        ax->plot(x, y, {.color = palette[i], .linewidth = 1.2, .label = name});
        // Placed at the last sample, where the peaks have died out and y is practically 1.2 * i.
        // The two leading spaces keep the name clear of the curve's end.
        ax->text(x.back(), y.back(), "  " + name,
                 {.va = VAlign::Center, .fontsize = 8, .color = palette[i]});
    }
    // The offsets make absolute heights meaningless, so the y ticks are removed.
    ax->set_yticks({});
    ax->legend({.loc = "upper left", .fontsize = 9, .framealpha = 0.9});
    labels(*ax, "Espectros empilhados", "Deslocamento Raman (cm⁻¹)", "Intensidade (deslocada)");
}

// 10. The ten arrow styles, labels at their midpoints, text boxes with rotation and opacity.
void arrows(Figure& fig) {
    auto ax = fig.add_subplot();
    // The limits are set by hand to hold one arrow per unit of y and to leave the right half free
    // for the text boxes.
    ax->set_xlim(0, 10);
    ax->set_ylim(0, 11);
    for (std::size_t i = 0; i < ARROW_STYLES.size(); ++i) {
        // The arrows run downwards from y = 10; ten styles end at y = 1. An eleventh would start
        // on the lower limit of 0, so a longer list needs a wider range here.
        double y = 10 - double(i);
        ax->arrow(1, y, 5, y + 0.4,
                  {.arrowstyle = ARROW_STYLES[i],
                   .mutation_scale = 20,
                   .linewidth = 2.0,
                   .color = "darkred",
                   .zorder = 300});
        // The arrow goes from (1, y) to (5, y + 0.4), so its midpoint is (3, y + 0.2). The zorder
        // of 301 keeps the name above the arrow at 300.
        ax->text(3, y + 0.2, ARROW_STYLES[i], {.fontsize = 12, .color = "darkred", .zorder = 301});
    }
    ax->text(0.78, 0.75, "Anotação",
             {.coords = Coords::Axes,
              .ha = HAlign::Center,
              .va = VAlign::Center,
              .fontsize = 12,
              .zorder = 200,
              .bbox = BoxProps{.pad = 0.5, .edgecolor = "gray", .linewidth = 1.5, .alpha = 0.7}});
    ax->text(0.78, 0.45, "Girada 30°\nduas linhas",
             {.coords = Coords::Axes,
              .ha = HAlign::Center,
              .va = VAlign::Center,
              .rotation = 30,
              .fontsize = 14,
              .bold = true,
              .color = "#8e44ad",
              .zorder = 200,
              .bbox = BoxProps{
                  .pad = 0.5, .facecolor = "#fdf2e9", .edgecolor = "#e67e22", .linewidth = 1.5}});
    ax->text(0.78, 0.15, "Sem borda",
             {.coords = Coords::Axes,
              .ha = HAlign::Center,
              .va = VAlign::Center,
              .fontsize = 12,
              .zorder = 200,
              .bbox = BoxProps{.pad = 0.5, .linewidth = 0, .alpha = 0.7}});
    ax->set_title("Setas e caixas de texto", {.fontsize = 16, .pad = 10});
}

// 11. A 2 x 3 mosaic: shared x, custom and absent ticks, axis off, powers of ten, square box.
void mosaic(Figure& fig) {
    GridSpec g;
    g.sharex = true;
    g.wspace = 0.35;
    g.hspace = 0.3;
    auto axes = fig.subplots(2, 3, g);
    auto x = linspace(0, 2 * M_PI, 200);
    // The amplitudes of this panel and the next, 3e6 and 2e-5, are chosen so that the axis has to
    // factor out a large and a small power of ten.
    axes[0]->plot(x, map(x, [](double v) { return 3e6 * std::sin(v); }), {.linewidth = 2});
    axes[0]->set_title("×10⁶ no eixo", {.fontsize = 11});
    axes[1]->plot(x, map(x, [](double v) { return 2e-5 * std::cos(v); }), {.linewidth = 2});
    axes[1]->set_title("×10⁻⁵ no eixo", {.fontsize = 11});
    axes[2]->plot(x, map(x, [](double v) { return v * v; }), {.color = "#8e44ad", .linewidth = 2});
    // v² reaches 4π², about 39.5, so ticks up to 40 cover the curve. The texts are matched to the
    // ticks by position.
    axes[2]->set_yticks({0, 10, 20, 30, 40}, {"zero", "dez", "vinte", "trinta", "quarenta"});
    axes[2]->set_title("Marcas próprias", {.fontsize = 11});
    axes[3]->plot(x, map(x, [](double v) { return std::sin(3 * v); }), {.linewidth = 2});
    axes[3]->set_yticks({});
    axes[3]->set_title("Sem marcas em y", {.fontsize = 11});
    axes[4]->set_axis_off();
    axes[4]->text(
        0.5, 0.5, "Eixo desligado",
        {.coords = Coords::Axes, .ha = HAlign::Center, .va = VAlign::Center, .fontsize = 12});
    // Cosine against sine traces the unit circle. Both directions span -1 to 1, so a square box
    // shows it round.
    axes[5]->plot(map(x, [](double v) { return std::cos(v); }),
                  map(x, [](double v) { return std::sin(v); }),
                  {.color = "#16a085", .linewidth = 2});
    axes[5]->set_box_aspect(1.0);
    axes[5]->set_title("Caixa quadrada", {.fontsize = 11});
    axes[5]->spine(Side::Right).color = to_color("#e74c3c");
    axes[5]->spine(Side::Top).visible = false;
}

// 12. Legends: places, frame off, colours, frame opacity, font sizes.
void legends(Figure& fig) {
    auto axes = fig.subplots(2, 2, GridSpec{.wspace = 0.25, .hspace = 0.3});
    auto x = linspace(0, 1, 50);
    // locs[k] serves both as the panel's title and as its legend position, so each panel states
    // what it demonstrates.
    const char* locs[] = {"upper left", "lower center", "center", "best"};
    for (int k = 0; k < 4; ++k) {
        auto& ax = axes[std::size_t(k)];
        ax->plot(x, map(x, [](double v) { return v * v; }), {.label = "quadrado"});
        ax->plot(x, map(x, [](double v) { return std::sqrt(v); }),
                 {.marker = Marker::TriangleRight, .markersize = 5, .label = "raiz"});
        // On [0, 1] the root is never below the square, so the band does not turn over; it closes
        // to nothing at both ends.
        ax->fill_between(x, map(x, [](double v) { return v * v; }),
                         map(x, [](double v) { return std::sqrt(v); }),
                         {.color = "#95a5a6", .alpha = 0.3, .label = "entre"});
        ax->set_title(locs[k], {.fontsize = 11});
    }
    // The legends are written out one by one because each panel tries different options, while the
    // loop above gives all four the same artists.
    axes[0]->legend({.loc = locs[0], .fontsize = 8});
    axes[1]->legend({.loc = locs[1], .fontsize = 10, .frameon = false});
    axes[2]->legend({.loc = locs[2],
                     .fontsize = 12,
                     .shadow = true,
                     .facecolor = "#fdf2e9",
                     .edgecolor = "#e67e22",
                     .labelcolor = "#8e44ad",
                     .framealpha = 1.0});
    axes[3]->legend({.loc = locs[3], .fontsize = 9, .framealpha = 0.5});
}

// 13. The twenty colour maps.
void colormaps(Figure& fig) {
    auto ax = fig.add_subplot();
    ax->set_xlim(0, 1);
    ax->set_ylim(0, double(CMAPS.size()));
    for (std::size_t k = 0; k < CMAPS.size(); ++k) {
        Colormap cm(CMAPS[k]);
        // Counting from the top puts the first map in the highest row. With twenty maps, k = 0
        // fills 19.15 to 19.85 and k = 19 fills 0.15 to 0.85, leaving a gap of 0.3 between rows.
        double y0 = double(CMAPS.size() - 1 - k) + 0.15, y1 = y0 + 0.7;
        // One rectangle per colour entry, each 1/256 of the width plus the overlap. The clamp
        // matters for the last entry alone, whose right edge would be 256.6 / 256.
        for (int i = 0; i < 256; ++i) {
            // Each band reaches under its right neighbour so no seam shows between them.
            ax->fill_between({i / 256.0, std::min(1.0, (i + 1.6) / 256.0)}, {y0, y0}, {y1, y1},
                             {.color = cm.entry(i).hex()});
        }
    }
    std::vector<double> ticks;
    std::vector<std::string> names;
    for (std::size_t k = 0; k < CMAPS.size(); ++k) {
        // The centre of the row drawn above: for k = 0 of twenty, 19.15 + 0.35 = 19.5. It must
        // follow any change to y0 or the names drift from their strips.
        ticks.push_back(double(CMAPS.size() - 1 - k) + 0.5);
        names.push_back(CMAPS[k]);
    }
    ax->set_yticks(ticks, names);
    ax->set_xticks({});
    ax->set_title("Mapas de cores", {.fontsize = 14, .pad = 8});
}

}  // namespace

// 14. Log axes: a decay over four decades on log Y with error bars (some reaching below zero,
// cut at the axes), and a power law on log-log axes with minor ticks and grid.
void log_axes(Figure& fig) {
    GridSpec g;
    g.wspace = 0.3;
    auto axs = fig.subplots(1, 2, g);
    auto t = linspace(0.2, 10, 25);
    // Falls from about 4.23 at t = 0.2 to about 0.0022 at t = 10. The added 1e-3 keeps the tail
    // from dropping below that level.
    auto y = map(t, [](double v) { return 5.0 * std::exp(-v / 1.2) + 1e-3; });
    std::vector<double> e;
    for (std::size_t i = 0; i < t.size(); ++i)
        e.push_back(i + 4 >= t.size() ? 1.5 * y[i] : 0.15 * y[i]);
    axs[0]->plot(t, y, {.linestyle = LineStyle::None, .marker = Marker::Circle, .label = "Dados"});
    axs[0]->errorbar(t, y, e, {.color = "#1f77b4", .linewidth = 1.0, .capsize = 3.0});
    axs[0]->set_yscale_log(true);
    labels(*axs[0], "Decaimento (log Y)", "Tempo (s)", "Sinal (u.a.)", 12);
    // Starts at 1 because a log axis needs positive values. Even spacing puts just two samples
    // below 10, yet nothing is lost, since a power law is a straight line on log-log axes.
    auto x = linspace(1, 1000, 200);
    axs[1]->plot(x, map(x, [](double v) { return 2.0 * std::pow(v, -1.5); }), {.label = "x^-1.5"});
    axs[1]->plot(x, map(x, [](double v) { return 0.5 * std::pow(v, 0.5); }), {.label = "x^0.5"});
    axs[1]->set_xscale_log(true);
    axs[1]->set_yscale_log(true);
    labels(*axs[1], "Lei de potência (log-log)", "x", "y", 12);
    for (auto& a : axs) style(*a, fig, false, true, true, 12);
}

// 15. A weighted fit with its 95 % band over the data with error bars, and the residuals in a
// panel under it sharing X, with a zero line.
void residuals(Figure& fig) {
    GridSpec g;
    g.height_ratios = {3, 1};
    // The panels almost touch, which is why the upper one gives up its x tick labels and axis
    // title further down and leaves them to the lower one.
    g.hspace = 0.08;
    g.sharex = true;
    auto axs = fig.subplots(2, 1, g);
    auto x = linspace(0, 10, 30);
    std::vector<double> y, e, fit, lo, hi, res;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double f = 3.0 * std::exp(-x[i] / 2.0) + 0.5;
        const double s = 0.05 + 0.02 * x[i];
        e.push_back(s);
        // The scatter is computed, not random, and never exceeds s, so each error bar reaches the
        // fitted curve. As 3.1 is just under π, the sign flips from one sample to the next after
        // the first and the deviation grows along x.
        y.push_back(f + s * std::sin(3.1 * i));
        fit.push_back(f);
        lo.push_back(f - 0.08 - 0.01 * x[i]);
        hi.push_back(f + 0.08 + 0.01 * x[i]);
        // Needs the value just pushed to y, so it must come after that line.
        res.push_back(y.back() - f);
    }
    axs[0]->fill_between(x, lo, hi,
                         {.color = "#e74c3c", .alpha = 0.2, .zorder = 5, .label = "IC 95 %"});
    axs[0]->plot(
        x, y,
        {.linestyle = LineStyle::None, .marker = Marker::Circle, .zorder = 3, .label = "Dados"});
    // A zorder of 2.9 places the bars just beneath the markers at 3. The translucent band at 5 and
    // the fit at 6 lie over both.
    axs[0]->errorbar(x, y, e,
                     {.color = "#1f77b4", .linewidth = 1.0, .capsize = 2.5, .zorder = 2.9});
    axs[0]->plot(x, fit,
                 {.color = "#e74c3c",
                  .linestyle = LineStyle::Dashed,
                  .linewidth = 2.0,
                  .zorder = 6,
                  .label = "Fit: Exp. Decaimento"});
    axs[0]->set_ticklabels_visible(Which::X, false);
    labels(*axs[0], "Ajuste ponderado", "", "Sinal (u.a.)", 12);
    axs[1]->axhline(0.0, {.color = "gray", .linestyle = LineStyle::Dashed, .linewidth = 1.0});
    axs[1]->plot(x, res,
                 {.color = "#2c3e50",
                  .linestyle = LineStyle::None,
                  .marker = Marker::Circle,
                  .markersize = 3.5});
    // The same errors as above, now around the residuals. Since no residual exceeds its error,
    // each bar reaches the zero line.
    axs[1]->errorbar(x, res, e, {.color = "#2c3e50", .linewidth = 0.8, .capsize = 1.5});
    axs[1]->set_xlabel("Tempo (s)", {.fontsize = 12});
    axs[1]->set_ylabel("Resíduos", {.fontsize = 12});
    for (auto& a : axs) style(*a, fig, false, false, false, 12);
}

int main(int argc, char** argv) {
    // Created before any figure, as Qt expects its application object to exist before fonts and
    // painting are used.
    QGuiApplication app(argc, argv);
    QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("gallery");
    QDir().mkpath(out);
    // name is both the base of the output file names and the text printed for the page; make fills
    // an empty figure.
    struct Page {
        const char* name;
        std::function<void(Figure&)> make;
    };
    std::vector<Page> pages = {{"01_lines", lines},
                               {"02_markers", markers},
                               {"03_fit", fit},
                               {"04_dark", dark},
                               {"05_bands", bands},
                               {"06_two_rows", two_rows},
                               {"07_table", table},
                               {"08_calibration", calibration},
                               {"09_stack", stack},
                               {"10_arrows", arrows},
                               {"11_mosaic", mosaic},
                               {"12_legends", legends},
                               {"13_colormaps", colormaps},
                               {"14_log_axes", log_axes},
                               {"15_residuals", residuals}};
    for (const auto& p : pages) {
        // A new figure for each page, so colours and panels set by one page cannot carry over to
        // the next.
        Figure fig;
        p.make(fig);
        QString base = out + "/" + p.name;
        // Both files must be written for "ok". The && stops at the first failure, so a failed PNG
        // means the PDF is not attempted, and the loop still goes on to the next page.
        bool ok = fig.save_png(base + ".png", 100) && fig.save_pdf(base + ".pdf");
        std::printf("%s %s\n", p.name, ok ? "ok" : "FAILED");
    }
    return 0;
}
