#pragma once
// Polar axes: x is the angle in radians (0 to the right, counter-clockwise), y the radius.
// The angle grid is labelled in degrees every 45°, the radius gets round ticks along a ray at
// 22.5°, and the radial range follows the data (from 0 when no radius is negative).
#include <string>
#include <vector>

#include "figure/axes.h"

namespace vx::fig {

class PolarAxes : public Axes {
  public:
    PolarAxes(Figure* fig, QRectF rect);
    bool is_polar() const override { return true; }
    bool is_affine() const override { return false; }

    // Radial range in force (automatic unless set with set_rlim / set_ylim).
    Interval get_rlim() const;
    void set_rlim(double lo, double hi) { set_ylim(lo, hi); }
    // Radius ticks as drawn. Unless set with set_yticks, as many round ones (at most about
    // nine) as the ray holds without their labels' glyphs coming closer than half a point.
    std::vector<double> rticks() const;
    // Where the glyphs of the radius tick labels land (display units), in the order of rticks().
    std::vector<QRectF> rticklabel_extents() const;

    QPointF center() const { return box().center(); }
    double radius_px() const { return box().width() / 2; }

    QPointF to_display(double x, double y, Coords c = Coords::Data) const override;
    // Angle in [0, 2π) and radius; nullopt outside the circle.
    std::optional<QPointF> to_data(QPointF display) const override;

    void draw(Renderer& r) override;
    void clear() override;

  private:
    struct RadiusLabel {
        std::string text;
        QPointF anchor;  // the tick on the ray; the label's bottom-left corner
        QRectF ink;      // the glyphs' tight box
    };
    std::vector<RadiusLabel> radius_labels(const std::vector<double>& ticks,
                                           const Renderer& r) const;
    void draw_polar_frame(Renderer& r, bool grid_pass);
};

}  // namespace vx::fig
