// The function-panel mosaic (mosaic_figure.h).
#include "plot/mosaic_figure.h"

#include <QFontMetricsF>
#include <QString>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/error.h"
#include "figure/axes3d.h"
#include "figure/polar_axes.h"
#include "figure/renderer.h"
#include "figure/text.h"
#include "plot/plot_engine.h"
#include "plot/result_boxes.h"

namespace vx::plot {

namespace {

// Spacing between panels, as fractions of the mean panel height and width, when the texts fit.
constexpr double MIN_HSPACE = 0.45;
constexpr double MIN_WSPACE = 0.35;
// Gaps between panels never take more than this share of a panel's pitch.
constexpr double MAX_GAP_SHARE = 0.4;
constexpr double SMALLEST_TITLE = 5.0, SMALLEST_TICK = 4.5;  // points
constexpr double TITLE_PAD = 5.0;                            // points
constexpr double TICK_SPACE = 3.5 + 3.5;  // tick length and label pad, points (the axis defaults)

bool near(double a, double b) {
    return std::abs(a - b) <= 1e-9;
}

struct Measure {
    fig::Renderer r;
    explicit Measure(double dpi) : r(nullptr, dpi, 1.0, fig::Target::Measure) {}
    QFontMetricsF metrics(double size, bool bold = false) const {
        return r.metrics(r.font(size, fig::FontFamily::Sans, bold));
    }
};

// The title in its place: smaller when it is wider than its panel and the gap beside it, cut
// with "…" when even the smallest size is too wide.
void set_panel_title(fig::Axes& ax, const std::string& title, double size, bool bold, double pad,
                     double room) {
    Measure m(ax.figure() ? ax.figure()->dpi() : 100.0);
    QString t = QString::fromStdString(title);
    double s = size;
    while (s > SMALLEST_TITLE && m.metrics(s, bold).horizontalAdvance(t) > room)
        s = std::max(SMALLEST_TITLE, s - 0.5);
    const QFontMetricsF fm = m.metrics(s, bold);
    if (fm.horizontalAdvance(t) > room) t = fm.elidedText(t, Qt::ElideRight, room);
    ax.set_title(t.toStdString(), {.fontsize = s, .pad = pad, .bold = bold});
}

// Y tick labels wider than the gap to the panel on the left are set smaller.
void fit_y_ticks(fig::Axes& ax, double tick_size, double room) {
    if (ax.is_3d() || ax.is_polar()) return;
    Measure m(ax.figure() ? ax.figure()->dpi() : 100.0);
    double widest = 0;
    for (const std::string& l : ax.yticklabels().labels)
        widest =
            std::max(widest, m.metrics(tick_size).horizontalAdvance(QString::fromStdString(l)));
    if (widest > room && widest > 0)
        ax.tick_params(fig::Which::Y,
                       {.labelsize = std::max(SMALLEST_TICK, tick_size * room / widest)});
}

}  // namespace

MosaicMetrics mosaic_metrics(const fig::Figure& figure, int rows, int cols, double font,
                             bool polar) {
    const fig::GridSpec& g = const_cast<fig::Figure&>(figure).subplot_params();
    const double dpi = figure.dpi(), pt = dpi / 72.0;
    const double pitch_h = (g.top - g.bottom) * figure.height_px() / std::max(1, rows);
    const double pitch_w = (g.right - g.left) * figure.width_px() / std::max(1, cols);
    Measure m(dpi);
    MosaicMetrics out;
    out.title_size = font;
    out.tick_size = std::max(7.0, font - 3);
    // Between two rows: the upper panel's X tick labels, then the lower panel's title.
    const auto gap_h = [&](double s) {
        const double title = m.metrics(out.title_size * s, true).ascent();
        const double ticks = m.metrics(out.tick_size * s).height();
        // A polar title stands above the angle labels (PolarAxes lifts it by 1.4 label sizes
        // and the label pad).
        const double lift = polar ? (1.4 * out.tick_size * s + 3.5 + 2) * pt : 0.0;
        return title + ticks + lift + (TITLE_PAD + TICK_SPACE) * pt + 2;
    };
    double scale = 1;
    while (gap_h(scale) > MAX_GAP_SHARE * pitch_h &&
           (out.title_size * scale > SMALLEST_TITLE || out.tick_size * scale > SMALLEST_TICK))
        scale *= 0.95;
    out.title_size = std::max(SMALLEST_TITLE, out.title_size * scale);
    out.tick_size = std::max(SMALLEST_TICK, out.tick_size * scale);
    // Between two columns: the right panel's Y tick labels ("−10.0" as the usual widest).
    const double gap_w = m.metrics(out.tick_size).horizontalAdvance(QString::fromUtf8("−10.0")) +
                         TICK_SPACE * pt + 4;
    const double gh = gap_h(1.0);
    out.hspace = std::max(MIN_HSPACE, gh / std::max(1.0, pitch_h - gh));
    out.wspace = std::max(MIN_WSPACE, gap_w / std::max(1.0, pitch_w - gap_w));
    return out;
}

void draw_mosaic_panel(const PlotEngine& engine, fig::Axes& ax, const std::string& t,
                       const std::vector<std::string>& expressions, const ParameterSet& params,
                       const MosaicSettings& s) {
    const std::string& first = expressions.at(0);
    const auto second = [&](const char* fallback) {
        return expressions.size() > 1 ? expressions[1] : std::string(fallback);
    };
    const int res = s.resolution;
    if (t == "2D" || t == "Múltiplas Curvas 2D" || t == "Multiplas Curvas 2D") {
        engine.plot_multiple_2d(ax, expressions, s.xmin, s.xmax, res, params, s.linewidth);
        // Every curve can be dragged like the curves of an ordinary plot.
        for (const auto& line : ax.lines()) line->set_picker(8.0);
    } else if (t == "Polar") {
        double t0 = s.xmin, t1 = s.xmax;
        if (near(s.xmin, -10) && near(s.xmax, 10)) t0 = 0, t1 = 2 * std::numbers::pi;
        engine.plot_polar(ax, expressions, t0, t1, res, params, s.linewidth);
    } else if (t == "Paramétrico" || t == "Parametrico") {
        engine.plot_parametric(ax, first, second("sin(x)"), s.xmin, s.xmax, res, params);
    } else if (t == "Campo Vetorial") {
        engine.plot_vector_field(ax, first, second("-x"), s.xmin, s.xmax, s.ymin, s.ymax,
                                 std::max(20, res / 10), params);
    } else if (t == "Streamplot") {
        engine.plot_streamplot(ax, first, second("-x"), s.xmin, s.xmax, s.ymin, s.ymax,
                               std::max(30, res / 5), params);
    } else if (t == "Contour" || t == "Mapa de Calor") {
        engine.plot_contour(ax, first, s.xmin, s.xmax, s.ymin, s.ymax, res, params, s.cmap);
    } else if (t == "Contourf") {
        engine.plot_contourf(ax, first, s.xmin, s.xmax, s.ymin, s.ymax, res, params, s.cmap);
    } else if (t == "Imshow") {
        engine.plot_map_2d(ax, first, s.xmin, s.xmax, s.ymin, s.ymax, res, params, s.cmap);
    } else if (mosaic::is_3d_type(t)) {
        auto* ax3 = dynamic_cast<fig::Axes3D*>(&ax);
        if (!ax3) throw Error("Painel 3D precisa de eixos 3D.");
        engine.plot_surface_3d_advanced(*ax3, first, s.xmin, s.xmax, s.ymin, s.ymax, res, params,
                                        s.cmap, s.alpha_surface, s.alpha_floor, s.style_3d);
        PlotEngine::rotate_3d(*ax3, s.elev, s.azim);
    } else {
        throw Error("Tipo de painel desconhecido: " + t);
    }
}

std::vector<fig::AxesPtr> draw_mosaic(fig::Figure& figure, const PlotEngine& engine,
                                      const std::vector<mosaic::PanelSpec>& panels, int rows,
                                      int cols, const ParameterSet& shared,
                                      const MosaicSettings& settings,
                                      const std::function<void(int, int)>& step) {
    figure.clear();
    const bool polar = std::any_of(panels.begin(), panels.end(), [](const mosaic::PanelSpec& p) {
        return mosaic::is_polar_type(p.type);
    });
    const MosaicMetrics mm = mosaic_metrics(figure, rows, cols, settings.font, polar);
    // Layout: a mixed mosaic gives each panel the axes its type needs; sharing applies only to
    // a grid of plain axes.
    std::vector<fig::AxesPtr> axes;
    const fig::GridSpec saved = figure.subplot_params();
    fig::GridSpec& grid = figure.subplot_params();
    grid.hspace = mm.hspace;
    grid.wspace = mm.wspace;
    grid.width_ratios.clear();
    grid.height_ratios.clear();
    if (!mosaic::is_mixed(panels)) {
        fig::GridSpec g = grid;
        g.sharex = settings.share_x;
        g.sharey = settings.share_y;
        grid = saved;
        axes = figure.subplots(rows, cols, g);
    } else {
        for (int i = 0; i < rows * cols; ++i) {
            const std::string& type = panels[size_t(i)].type;
            if (mosaic::is_3d_type(type))
                axes.push_back(figure.add_subplot_as<fig::Axes3D>(rows, cols, i + 1));
            else if (mosaic::is_polar_type(type))
                axes.push_back(figure.add_subplot_as<fig::PolarAxes>(rows, cols, i + 1));
            else
                axes.push_back(figure.add_subplot(rows, cols, i + 1));
        }
        grid = saved;
    }

    const int n = int(std::min(panels.size(), axes.size()));
    for (int i = 0; i < n; ++i) {
        if (step) step(i, n);
        const mosaic::PanelSpec& panel = panels[size_t(i)];
        fig::Axes& ax = *axes[size_t(i)];
        const QRectF box = ax.box();
        // A title may use its panel's width and most of the gap beside it.
        const double title_room = box.width() * (1 + 0.8 * mm.wspace);
        // A panel's own parameter field replaces the shared note with its own (or none).
        ParameterSet params = shared;
        if (panel.params_text) params.update(engine.parser.parse_parameters(*panel.params_text));
        bool drawn = true;
        try {
            draw_mosaic_panel(engine, ax, panel.type, panel.expressions, params, settings);
        } catch (const std::exception& e) {
            // The message wrapped to its own panel, never over the neighbours.
            drawn = false;
            fig::TextProps p{.coords = fig::Coords::Axes,
                             .ha = fig::HAlign::Center,
                             .va = fig::VAlign::Center,
                             .fontsize = std::min(8.0, mm.tick_size),
                             .color = "red",
                             .bbox = fig::BoxProps{.facecolor = "white", .alpha = 0.85}};
            const std::string message = std::string("Erro:\n") + e.what();
            const auto wrapped = [&] {
                const double pad = 2 * p.bbox->pad * p.fontsize * figure.dpi() / 72.0;
                return wrap_text(ax, message, p, 0.94 * box.width() - pad);
            };
            const auto t = ax.text(0.5, 0.5, wrapped(), p);
            // A long message in a small panel is set smaller until it fits.
            while (text_frame(ax, *t).height() > 0.96 * box.height() &&
                   p.fontsize > SMALLEST_TICK) {
                p.fontsize = std::max(SMALLEST_TICK, p.fontsize - 0.5);
                t->set_fontsize(p.fontsize);
                t->set_text(wrapped());
            }
        }
        set_panel_title(ax, panel.title, mm.title_size, drawn, drawn ? TITLE_PAD : 6.0, title_room);
        ax.tick_params(fig::Which::Both, {.labelsize = mm.tick_size});
        if (auto* ax3 = dynamic_cast<fig::Axes3D*>(&ax)) ax3->zaxis().labelsize = mm.tick_size;
        if (cols > 1 && i % cols > 0)
            fit_y_ticks(ax, mm.tick_size,
                        mm.wspace * box.width() - TICK_SPACE * figure.dpi() / 72.0 - 4);
    }
    return axes;
}

}  // namespace vx::plot
