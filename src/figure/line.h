#pragma once
// Lines with markers, filled bands between two curves.
#include <QPainterPath>
#include <QPointF>

#include <string>
#include <string_view>
#include <vector>

#include "figure/artist.h"
#include "figure/color.h"

namespace vx::fig {

enum class LineStyle { Solid, Dashed, Dotted, DashDot, None };
enum class Marker {
    None,
    Circle,         // "o"
    Square,         // "s"
    TriangleUp,     // "^"
    TriangleDown,   // "v"
    TriangleRight,  // ">"
    TriangleLeft,   // "<"
    Diamond,        // "D"
    Plus,           // "+"
    Cross,          // "x"
    Star,           // "*"
    Point           // "."
};

// "-", "--", ":", "-.", "" / "None" / "none"; also "solid", "dashed", "dotted", "dashdot".
// Throws vx::Error for anything else.
LineStyle parse_linestyle(std::string_view s);
// "o s ^ v > < D d + x * ." and "" / "None". Throws vx::Error for anything else.
Marker parse_marker(std::string_view s);
// Dash pattern in multiples of the line width (empty for solid).
std::vector<double> dash_pattern(LineStyle s);
// Marker outline centred on the origin, size in display units (the marker's nominal diameter).
QPainterPath marker_path(Marker m, double size);
bool marker_filled(Marker m);

class Line2D : public Artist {
  public:
    Line2D(std::vector<double> x, std::vector<double> y);
    ArtistKind kind() const override { return ArtistKind::Line; }

    const std::vector<double>& xdata() const { return x_; }
    const std::vector<double>& ydata() const { return y_; }
    void set_data(std::vector<double> x, std::vector<double> y);
    // Replaces y only; the length must match x (throws std::invalid_argument otherwise).
    void set_ydata(std::vector<double> y);

    LineStyle linestyle() const { return style_; }
    void set_linestyle(LineStyle s) { style_ = s; }
    Marker marker() const { return marker_; }
    void set_marker(Marker m) { marker_ = m; }
    double linewidth() const { return linewidth_; }
    void set_linewidth(double w) { linewidth_ = w; }
    double markersize() const { return markersize_; }
    void set_markersize(double s) { markersize_ = s; }
    double markeredgewidth() const { return markeredgewidth_; }
    void set_markeredgewidth(double w) { markeredgewidth_ = w; }
    const Color& color() const { return color_; }
    void set_color(const Color& c) { color_ = c; }
    // Marker face and edge default to the line colour.
    Color markerfacecolor() const { return mfc_.value_or(color_); }
    void set_markerfacecolor(std::optional<Color> c) { mfc_ = c; }
    Color markeredgecolor() const { return mec_.value_or(color_); }
    void set_markeredgecolor(std::optional<Color> c) { mec_ = c; }
    // Markers may be drawn outside the axes box while the line stays clipped.
    bool markers_clipped() const { return markers_clipped_; }
    void set_markers_clipped(bool c) { markers_clipped_ = c; }

    // Position system of the points: Data, or XAxesYData for a line across the axes.
    Coords coords() const { return coords_; }
    void set_coords(Coords c) { coords_ = c; }

    void draw(Renderer& r) override;
    DataBounds data_bounds() const override;
    bool contains(QPointF display, double tolerance_px = 0) const override;

    // The points as last drawn (display units, reduced for large data); used by "best" legends.
    const std::vector<QPointF>& drawn_points() const { return drawn_; }

  private:
    // True when the points were reduced to per-column envelopes.
    bool display_points(std::vector<QPointF>& out, double columns_per_px) const;

    std::vector<double> x_, y_;
    LineStyle style_ = LineStyle::Solid;
    Marker marker_ = Marker::None;
    double linewidth_ = 1.5, markersize_ = 6, markeredgewidth_ = 1.0;
    Color color_ = cycle_color(0);
    std::optional<Color> mfc_, mec_;
    bool markers_clipped_ = true;
    Coords coords_ = Coords::Data;
    mutable DataBounds bounds_;
    mutable bool bounds_valid_ = false;
    mutable int sorted_ = -1;  // -1 unknown, 0 no, 1 ascending X
    std::vector<QPointF> drawn_;
};

// A band filled between two curves sharing X (y2 may be a constant, 0 by default).
class FillBetween : public Artist {
  public:
    FillBetween(std::vector<double> x, std::vector<double> y1, std::vector<double> y2);
    ArtistKind kind() const override { return ArtistKind::Fill; }
    const Color& facecolor() const { return face_; }
    void set_facecolor(const Color& c) { face_ = c; }
    std::optional<Color> edgecolor() const { return edge_; }
    void set_edgecolor(std::optional<Color> c) { edge_ = c; }
    double linewidth() const { return linewidth_; }
    void set_linewidth(double w) { linewidth_ = w; }

    void draw(Renderer& r) override;
    DataBounds data_bounds() const override;
    bool contains(QPointF display, double tolerance_px = 0) const override;

  private:
    std::vector<double> x_, y1_, y2_;
    Color face_ = cycle_color(0);
    std::optional<Color> edge_;
    double linewidth_ = 0;
    QPolygonF drawn_;
};

}  // namespace vx::fig
