#pragma once
// Arrows between two points, in the styles of the annotation tools.
#include <QPainterPath>

#include <array>
#include <string>
#include <string_view>

#include "figure/artist.h"
#include "figure/color.h"

namespace vx::fig {

// The ten styles, in the order the arrow editor offers them.
inline constexpr std::array<const char*, 10> ARROW_STYLES = {
    "->", "<-", "<->", "-|>", "<|-|>", "]-", "]-[", "fancy", "simple", "wedge"};
bool is_arrow_style(std::string_view s);

struct ArrowProps {
    Coords coords = Coords::Data;
    std::string arrowstyle = "-|>";
    double mutation_scale = 10;  // head size scale, points
    double linewidth = 1.0;      // points
    std::string color = "black";
    double zorder = 3;
    double alpha = 1;
    double shrink = 2;  // points left free at both ends
};

class Arrow : public Artist {
  public:
    Arrow(double x1, double y1, double x2, double y2, const ArrowProps& p);
    ArtistKind kind() const override { return ArtistKind::Arrow; }

    double x1() const { return x1_; }
    double y1() const { return y1_; }
    double x2() const { return x2_; }
    double y2() const { return y2_; }
    void set_positions(double x1, double y1, double x2, double y2) {
        x1_ = x1, y1_ = y1, x2_ = x2, y2_ = y2;
    }
    Coords coords() const { return coords_; }
    const std::string& arrowstyle() const { return style_; }
    // Unknown styles throw vx::Error.
    void set_arrowstyle(std::string s);
    double mutation_scale() const { return mutation_; }
    void set_mutation_scale(double m) { mutation_ = m; }
    double linewidth() const { return linewidth_; }
    void set_linewidth(double w) { linewidth_ = w; }
    const Color& color() const { return color_; }
    void set_color(const Color& c) { color_ = c; }

    void draw(Renderer& r) override;
    // On the drawn shape (line, heads, filled outline), with a few pixels of slack.
    bool contains(QPointF display, double tolerance_px = 0) const override;

    // Geometry in display units for the current transforms: stroked path and filled path.
    struct Shape {
        QPainterPath stroke, fill;
    };
    Shape shape(double dpi) const;

  private:
    double x1_, y1_, x2_, y2_;
    Coords coords_;
    std::string style_;
    double mutation_, linewidth_, shrink_;
    Color color_;
    QPainterPath hit_;
};

}  // namespace vx::fig
