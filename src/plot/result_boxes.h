#pragma once
// Result boxes: the framed monospace texts that carry a fit's numbers. A box is drawn above every
// curve and placed, among the corners and the middles of the edges of the axes, where it covers
// the least of the data it is given; it never overlaps an earlier box of the same axes, and never
// covers the head of a transient (the part a reader of a thermal-lens signal looks at). When no
// place is free of both, the box is set smaller, down to a legible size; when every place covers
// some data, a box a little smaller that covers none is taken over the full-size one.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/array.h"
#include "figure/text.h"

namespace vx::fig {
class Axes;
}

namespace vx::plot {

// How a result box looks.
struct BoxStyle {
    double fontsize = 9;
    double pad = 0.5;  // in multiples of the font size
    double alpha = 0.88;
    std::string edgecolor = "gray";
    std::string color = "black";  // of the text
    double linespacing = 1.2;
    double linewidth = 1.0;  // of the frame, in points
};

// A series the box should cover as little of as possible (the data, a fitted curve).
struct BoxSeries {
    const Array* x = nullptr;
    const Array* y = nullptr;
};

// Where a box may go. `keep_clear_x`: the X interval (data units) of a transient's head; no
// point of the given series inside it may lie under the box. `keep_clear_points`: points (data
// units) no box may cover either, such as the tops of fitted peaks.
struct BoxPlacement {
    std::vector<BoxSeries> avoid;
    std::optional<std::pair<double, double>> keep_clear_x;
    std::vector<std::pair<double, double>> keep_clear_points;
};

// The head a box must leave visible: from the first X of the curve to `start` plus `fraction` of
// the way from `start` to the last X (`start` is where the transient begins; the first X when
// omitted). Empty X gives nothing to keep clear.
std::optional<std::pair<double, double>> transient_head(const Array& x,
                                                        std::optional<double> start = {},
                                                        double fraction = 0.15);

// The text properties of a result box in `style`, hung at the top-left corner.
fig::TextProps box_props(const BoxStyle& style);

// Draws `text` as a result box on `ax` (z-order 20: above curves, bands and error bars) at the
// best place for `where`, and returns it. The box keeps its own copy of what it avoids and is
// placed again at a draw after the axes' size or scales change, or, before its first draw, their
// limits (a fixed window); panning and zooming leave it in its place. The head and the points to
// keep clear are set on the axes too, so that a "best" legend keeps clear of them as well.
std::shared_ptr<fig::Text> draw_result_box(fig::Axes& ax, const std::string& text,
                                           const BoxStyle& style, const BoxPlacement& where);

// A message in place of a result (a fit that was not made): red text in a red frame at the
// upper left, above the curves.
std::shared_ptr<fig::Text> draw_failure_box(fig::Axes& ax, const std::string& text);

// The frame a text of the given properties occupies on its axes (display units), as it would be
// drawn at the figure's current size; for texts placed in axes fractions.
QRectF text_frame(const fig::Axes& ax, const fig::Text& text);

// `text` broken at blanks (and inside words longer than a line) so that no line is wider than
// `width` display units at the font of `props`.
std::string wrap_text(const fig::Axes& ax, const std::string& text, const fig::TextProps& props,
                      double width);

}  // namespace vx::plot
