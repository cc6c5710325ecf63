// Result boxes placed where they cover the least data (result_boxes.h).
#include "plot/result_boxes.h"

#include <QFontMetricsF>
#include <QString>

#include <algorithm>
#include <cmath>
#include <limits>

#include "figure/axes.h"
#include "figure/figure.h"
#include "figure/renderer.h"

namespace vx::plot {

namespace {

// The places a box may take, in the order preferred when they cover the same: the four corners
// (upper left first, where a reader looks for the numbers), then the middles of the edges.
struct Place {
    double x, y;
    fig::HAlign ha;
    fig::VAlign va;
};
constexpr Place PLACES[] = {
    {0.02, 0.98, fig::HAlign::Left, fig::VAlign::Top},
    {0.98, 0.98, fig::HAlign::Right, fig::VAlign::Top},
    {0.98, 0.02, fig::HAlign::Right, fig::VAlign::Bottom},
    {0.02, 0.02, fig::HAlign::Left, fig::VAlign::Bottom},
    {0.50, 0.98, fig::HAlign::Center, fig::VAlign::Top},
    {0.98, 0.50, fig::HAlign::Right, fig::VAlign::Center},
    {0.50, 0.02, fig::HAlign::Center, fig::VAlign::Bottom},
    {0.02, 0.50, fig::HAlign::Left, fig::VAlign::Center},
};
constexpr double SMALLEST_FONT = 6.0;  // points: a box is never set smaller than this
constexpr double SOFT_SHRINK = 0.72;   // the least share of its size a box takes to clear data

double figure_dpi(const fig::Axes& ax) {
    return ax.figure() ? ax.figure()->dpi() : 100.0;
}

// The frame of a text block at a display anchor.
QRectF frame_at(const fig::Axes& ax, const std::string& text, const fig::TextProps& p,
                QPointF anchor) {
    fig::Renderer r(nullptr, figure_dpi(ax), 1.0, fig::Target::Measure);
    const QFont font = r.font(p.fontsize, p.family, p.bold);
    const fig::TextBlock block = r.layout_text(QString::fromStdString(text), font, p.linespacing);
    const fig::PlacedText placed = r.place_text(block, anchor, p.ha, p.va, 0.0);
    const double pad = p.bbox ? r.pt(p.bbox->pad * p.fontsize) : 0.0;
    return placed.local.adjusted(-pad, -pad, pad, pad).translated(anchor);
}

// A point of a series on the display, with the weight of its share of that series.
struct Sample {
    QPointF at;
    double weight;
    bool head;  // inside the X interval to keep clear
};

// A series as the box keeps it: its own copy, so that the box can be placed again at every draw
// after the caller's arrays are gone. A long series keeps the least and the greatest Y of each
// of MAX_KEPT / 2 runs of points, in their order: the outline a box may cover.
struct KeptSeries {
    std::vector<double> x, y;
};

KeptSeries keep(const BoxSeries& s) {
    constexpr Eigen::Index MAX_KEPT = 16384;
    KeptSeries out;
    if (!s.x || !s.y) return out;
    const Eigen::Index n = std::min(s.x->size(), s.y->size());
    if (n <= MAX_KEPT) {
        out.x.assign(s.x->data(), s.x->data() + n);
        out.y.assign(s.y->data(), s.y->data() + n);
        return out;
    }
    const Eigen::Index runs = MAX_KEPT / 2;
    for (Eigen::Index k = 0; k < runs; ++k) {
        const Eigen::Index a = k * n / runs, b = (k + 1) * n / runs;
        Eigen::Index lo = -1, hi = -1;
        for (Eigen::Index i = a; i < b; ++i) {
            const double y = (*s.y)[i];
            if (!std::isfinite(y) || !std::isfinite((*s.x)[i])) continue;
            if (lo < 0 || y < (*s.y)[lo]) lo = i;
            if (hi < 0 || y > (*s.y)[hi]) hi = i;
        }
        if (lo < 0) {
            // A run of gaps stays a gap.
            out.x.push_back(NAN), out.y.push_back(NAN);
            continue;
        }
        for (const Eigen::Index i : {std::min(lo, hi), std::max(lo, hi)}) {
            out.x.push_back((*s.x)[i]), out.y.push_back((*s.y)[i]);
            if (lo == hi) break;
        }
    }
    return out;
}

// Everything a box needs to be placed again: its text and style, what it must avoid.
struct BoxLayout {
    std::string text;
    BoxStyle style;
    std::vector<KeptSeries> avoid;
    std::optional<std::pair<double, double>> keep_clear_x;
    std::vector<std::pair<double, double>> keep_clear_points;
};

// The series walked along their segments in steps of at most a few display units, so that a
// sparse curve crossing a box counts as covered as a dense one.
std::vector<Sample> samples_of(const fig::Axes& ax, const BoxLayout& where) {
    constexpr double STEP = 3.0;  // display units
    constexpr int MAX_SPLIT = 16;
    // The limits once (the axes would find them again for every point).
    const fig::Affine2D to_display = ax.data_transform();
    const bool log_x = ax.xaxis().log, log_y = ax.yaxis().log;
    std::vector<Sample> out;
    for (const KeptSeries& s : where.avoid) {
        const std::size_t n = std::min(s.x.size(), s.y.size());
        const std::size_t first = out.size();
        std::optional<QPointF> prev;
        for (std::size_t i = 0; i < n; ++i) {
            const double x = s.x[i], y = s.y[i];
            if (!std::isfinite(x) || !std::isfinite(y)) {
                prev.reset();
                continue;
            }
            const bool head = where.keep_clear_x && x >= where.keep_clear_x->first &&
                              x <= where.keep_clear_x->second;
            if ((log_x && x <= 0) || (log_y && y <= 0)) {
                prev.reset();
                continue;
            }
            const QPointF p =
                to_display.apply(log_x ? std::log10(x) : x, log_y ? std::log10(y) : y);
            if (prev) {
                const double len = std::hypot(p.x() - prev->x(), p.y() - prev->y());
                // (as a double first: a point far off the axes gives a length no int holds)
                const int split = int(std::min<double>(MAX_SPLIT, len / STEP));
                for (int k = 1; k <= split; ++k) {
                    const double f = double(k) / (split + 1);
                    out.push_back({*prev + f * (p - *prev), 1.0, head});
                }
            }
            out.push_back({p, 1.0, head});
            prev = p;
        }
        const double share = out.size() > first ? 1.0 / double(out.size() - first) : 0.0;
        for (std::size_t k = first; k < out.size(); ++k) out[k].weight = share;
    }
    for (const auto& [x, y] : where.keep_clear_points) {
        if (!std::isfinite(x) || !std::isfinite(y) || (log_x && x <= 0) || (log_y && y <= 0))
            continue;
        out.push_back(
            {to_display.apply(log_x ? std::log10(x) : x, log_y ? std::log10(y) : y), 0.0, true});
    }
    return out;
}

// What a box at a place costs: first the hard faults (heads covered, earlier boxes overlapped),
// then the share of the data it covers.
struct Cost {
    double hard = 0, covered = 0;
};

Cost cost_of(const QRectF& frame, const std::vector<Sample>& samples,
             const std::vector<QRectF>& earlier) {
    Cost c;
    const QRectF guard = frame.adjusted(-3, -3, 3, 3);  // a head just touching the frame is hidden
    for (const Sample& s : samples) {
        if (s.head && guard.contains(s.at)) c.hard += 1;
        if (frame.contains(s.at)) c.covered += s.weight;
    }
    for (const QRectF& e : earlier) {
        const QRectF both = e.intersected(frame);
        if (!both.isEmpty()) c.hard += 1000.0 * (1.0 + both.width() * both.height());
    }
    return c;
}

}  // namespace

std::optional<std::pair<double, double>> transient_head(const Array& x, std::optional<double> start,
                                                        double fraction) {
    double lo = INFINITY, hi = -INFINITY;
    for (const double v : x)
        if (std::isfinite(v)) lo = std::min(lo, v), hi = std::max(hi, v);
    if (!(lo <= hi)) return std::nullopt;
    const double s = std::clamp(start.value_or(lo), lo, hi);
    return std::pair{lo, s + fraction * (hi - s)};
}

fig::TextProps box_props(const BoxStyle& style) {
    fig::TextProps p =
        fig::result_box_props(style.fontsize, style.pad, style.alpha, style.edgecolor);
    p.color = style.color;
    p.linespacing = style.linespacing;
    p.bbox->linewidth = style.linewidth;
    p.zorder = 20;
    // Columns of numbers stay columns in a box hung by its right edge too.
    p.multialign = fig::HAlign::Left;
    return p;
}

QRectF text_frame(const fig::Axes& ax, const fig::Text& text) {
    fig::TextProps p;
    p.ha = text.ha();
    p.va = text.va();
    p.fontsize = text.fontsize();
    p.family = text.family();
    p.bold = text.bold();
    p.linespacing = text.linespacing();
    p.bbox = text.bbox();
    return frame_at(ax, text.text(), p, ax.to_display(text.x(), text.y(), text.coords()));
}

namespace {

// Where a box goes and at which size.
struct Choice {
    const Place* place;
    double fontsize;
};

// The best place for a box on `ax`, given the frames of the boxes already there.
Choice choose(const fig::Axes& ax, const BoxLayout& where, const std::vector<QRectF>& earlier) {
    const std::vector<Sample> samples = samples_of(ax, where);
    fig::TextProps props = box_props(where.style);
    const Place* best = &PLACES[0];
    double best_size = props.fontsize;
    std::optional<Cost> best_cost;
    // The style's size first; smaller only while every place has a hard fault.
    for (double size = where.style.fontsize;; size = std::max(SMALLEST_FONT, size * 0.85)) {
        props.fontsize = size;
        for (const Place& place : PLACES) {
            props.ha = place.ha;
            props.va = place.va;
            const QRectF frame =
                frame_at(ax, where.text, props, ax.to_display(place.x, place.y, fig::Coords::Axes));
            const Cost c = cost_of(frame, samples, earlier);
            // A smaller size must do strictly better on the hard faults to be taken; at one
            // size, the first place in the order of preference wins a tie.
            if (!best_cost || c.hard < best_cost->hard ||
                (c.hard == best_cost->hard && size == best_size &&
                 c.covered < best_cost->covered)) {
                best_cost = c, best = &place, best_size = size;
            }
        }
        if (best_cost->hard == 0 || size <= SMALLEST_FONT) break;
    }
    // A box that covers data wherever it goes at its size may find a free place a little
    // smaller (down to SOFT_SHRINK of its size); when none is free it keeps its size and the
    // place that covers the least.
    if (best_cost->hard == 0 && best_cost->covered > 0) {
        const double floor = std::max(SMALLEST_FONT, SOFT_SHRINK * where.style.fontsize);
        for (double size = best_size * 0.85; size >= floor - 1e-9; size *= 0.85) {
            props.fontsize = size;
            for (const Place& place : PLACES) {
                props.ha = place.ha;
                props.va = place.va;
                const QRectF frame = frame_at(ax, where.text, props,
                                              ax.to_display(place.x, place.y, fig::Coords::Axes));
                const Cost c = cost_of(frame, samples, earlier);
                if (c.hard == 0 && c.covered == 0) return {&place, size};
            }
        }
    }
    return {best, best_size};
}

// The frames of the visible boxes in axes fractions on `ax` that come before `self` (all of
// them for a box not yet made).
std::vector<QRectF> frames_before(const fig::Axes& ax, const fig::Text* self) {
    std::vector<QRectF> out;
    for (const auto& t : ax.texts()) {
        if (t.get() == self) break;
        if (t->bbox() && t->coords() == fig::Coords::Axes && t->visible())
            out.push_back(text_frame(ax, *t));
    }
    return out;
}

// What decides a box's place besides its own data: the plotting box, the limits and scales,
// the resolution and the boxes before it.
struct View {
    QRectF box;
    fig::Interval x, y;
    double dpi;
    bool log_x, log_y;
    std::vector<QRectF> earlier;
    // The same frame: all but the limits, which panning and zooming move at every step.
    bool same_frame(const View& o) const {
        return box == o.box && dpi == o.dpi && log_x == o.log_x && log_y == o.log_y &&
               earlier == o.earlier;
    }
};

View view_of(const fig::Axes& ax, std::vector<QRectF> earlier) {
    return {ax.box(),       ax.get_xlim(),  ax.get_ylim(),     figure_dpi(ax),
            ax.xaxis().log, ax.yaxis().log, std::move(earlier)};
}

// When a box was last placed, and whether it has been drawn since.
struct Placed {
    View view;
    bool drawn = false;
};

void put(fig::Text& t, const Choice& c) {
    t.set_position(c.place->x, c.place->y);
    t.set_alignment(c.place->ha, c.place->va);
    t.set_fontsize(c.fontsize);
}

}  // namespace

std::shared_ptr<fig::Text> draw_result_box(fig::Axes& ax, const std::string& text,
                                           const BoxStyle& style, const BoxPlacement& where) {
    auto layout = std::make_shared<BoxLayout>();
    layout->text = text;
    layout->style = style;
    for (const BoxSeries& s : where.avoid) layout->avoid.push_back(keep(s));
    layout->keep_clear_x = where.keep_clear_x;
    layout->keep_clear_points = where.keep_clear_points;
    // The head and the points the box leaves visible, the legend leaves visible too.
    if (where.keep_clear_x) ax.set_keep_clear_x(where.keep_clear_x);
    if (!where.keep_clear_points.empty()) ax.set_keep_clear_points(where.keep_clear_points);

    std::vector<QRectF> earlier = frames_before(ax, nullptr);
    const Choice first = choose(ax, *layout, earlier);
    fig::TextProps props = box_props(style);
    props.fontsize = first.fontsize;
    props.ha = first.place->ha;
    props.va = first.place->va;
    auto box = ax.text(first.place->x, first.place->y, text, props);
    // Placed again at its first draw when the view differs from the one it was made in (the
    // style applied after the figure was drawn: a log axis, a fixed window), and afterwards
    // whenever the frame changes (a resize of the canvas, a log axis, an export at another size).
    // Panning and zooming leave it where it is, as a reader expects of a box in a corner.
    auto placed = std::make_shared<Placed>(Placed{view_of(ax, std::move(earlier))});
    box->set_placer([layout, placed](fig::Text& t) {
        const fig::Axes* on = t.axes();
        if (!on || t.text() != layout->text) return;  // edited by the user: left as it is
        View now = view_of(*on, frames_before(*on, &t));
        const bool moved_before_first_draw =
            !placed->drawn && (now.x != placed->view.x || now.y != placed->view.y);
        placed->drawn = true;
        if (now.same_frame(placed->view) && !moved_before_first_draw) return;
        put(t, choose(*on, *layout, now.earlier));
        placed->view = std::move(now);
    });
    return box;
}

std::shared_ptr<fig::Text> draw_failure_box(fig::Axes& ax, const std::string& text) {
    fig::TextProps box = fig::result_box_props(9, 0.5, 0.92, "#c0392b");
    box.color = "#c0392b";
    box.zorder = 20;
    return ax.text(0.02, 0.98, text, box);
}

std::string wrap_text(const fig::Axes& ax, const std::string& text, const fig::TextProps& props,
                      double width) {
    fig::Renderer r(nullptr, figure_dpi(ax), 1.0, fig::Target::Measure);
    const QFontMetricsF fm = r.metrics(r.font(props.fontsize, props.family, props.bold));
    const auto fits = [&](const QString& s) { return fm.horizontalAdvance(s) <= width; };
    QStringList out;
    for (const QString& paragraph : QString::fromStdString(text).split('\n')) {
        QString line;
        for (QString word : paragraph.split(' ', Qt::SkipEmptyParts)) {
            const QString joined = line.isEmpty() ? word : line + ' ' + word;
            if (fits(joined)) {
                line = joined;
                continue;
            }
            if (!line.isEmpty()) out << line;
            // A word longer than the line is cut where it stops fitting.
            while (!fits(word) && word.size() > 1) {
                qsizetype k = word.size() - 1;
                while (k > 1 && !fits(word.left(k))) --k;
                out << word.left(k);
                word = word.mid(k);
            }
            line = word;
        }
        out << line;
    }
    return out.join('\n').toStdString();
}

}  // namespace vx::plot
