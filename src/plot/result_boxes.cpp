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

// The series walked along their segments in steps of at most a few display units, so that a
// sparse curve crossing a box counts as covered as a dense one.
std::vector<Sample> samples_of(fig::Axes& ax, const BoxPlacement& where) {
    constexpr double STEP = 3.0;  // display units
    constexpr int MAX_SPLIT = 16;
    // The limits once (the axes would find them again for every point).
    const fig::Affine2D to_display = ax.data_transform();
    const bool log_x = ax.xaxis().log, log_y = ax.yaxis().log;
    std::vector<Sample> out;
    for (const BoxSeries& s : where.avoid) {
        if (!s.x || !s.y) continue;
        const Eigen::Index n = std::min(s.x->size(), s.y->size());
        const std::size_t first = out.size();
        std::optional<QPointF> prev;
        for (Eigen::Index i = 0; i < n; ++i) {
            const double x = (*s.x)[i], y = (*s.y)[i];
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
                const int split = std::min(MAX_SPLIT, int(len / STEP));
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

std::shared_ptr<fig::Text> draw_result_box(fig::Axes& ax, const std::string& text,
                                           const BoxStyle& style, const BoxPlacement& where) {
    std::vector<QRectF> earlier;
    for (const auto& t : ax.texts())
        if (t->bbox() && t->coords() == fig::Coords::Axes && t->visible())
            earlier.push_back(text_frame(ax, *t));
    const std::vector<Sample> samples = samples_of(ax, where);

    fig::TextProps props = box_props(style);
    fig::TextProps best_props = props;
    const Place* best = &PLACES[0];
    std::optional<Cost> best_cost;
    // The style's size first; smaller only while every place has a hard fault.
    for (double size = style.fontsize;; size = std::max(SMALLEST_FONT, size * 0.85)) {
        props.fontsize = size;
        for (const Place& place : PLACES) {
            props.ha = place.ha;
            props.va = place.va;
            const QRectF frame =
                frame_at(ax, text, props, ax.to_display(place.x, place.y, fig::Coords::Axes));
            const Cost c = cost_of(frame, samples, earlier);
            // A smaller size must do strictly better on the hard faults to be taken; at one
            // size, the first place in the order of preference wins a tie.
            if (!best_cost || c.hard < best_cost->hard ||
                (c.hard == best_cost->hard && size == best_props.fontsize &&
                 c.covered < best_cost->covered)) {
                best_cost = c, best = &place, best_props = props;
            }
        }
        if (best_cost->hard == 0 || size <= SMALLEST_FONT) break;
    }
    best_props.ha = best->ha;
    best_props.va = best->va;
    return ax.text(best->x, best->y, text, best_props);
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
