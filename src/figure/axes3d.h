#pragma once
// 3-D axes and the artists that live in them.
//
// The view is set by an elevation and an azimuth in degrees (the usual 30° and −60° at first)
// and seen in perspective from a camera at distance 10 from the centre of a box whose sides
// keep the proportions 4 : 4 : 3, as in the standard scientific 3-D plot. project() gives a
// point's normalised coordinates, −1 and +1 being the edges of the axes box; the flat screen
// overlay is the axes-fraction system of the same box (text with Coords::Axes stays in place
// whatever the view). Polygons of surfaces are drawn far to near so nearer faces cover farther
// ones; artists are drawn in the order of their z-order, as on any axes.
#include <QImage>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "figure/axes.h"
#include "figure/scalar_mappable.h"

namespace vx::fig {

struct Vec3 {
    double x = 0, y = 0, z = 0;
};

// Normalised position (−1..+1 across the axes box) and the distance from the camera along its
// line of sight (larger is farther).
struct Projected {
    double x = 0, y = 0, depth = 0;
};

using Mat4 = std::array<double, 16>;  // row-major

struct DataBounds3 {
    DataBounds xy;
    double z0 = INFINITY, z1 = -INFINITY;
    void add(double x, double y, double z) {
        xy.add_x(x), xy.add_y(y);
        if (std::isfinite(z)) z0 = std::min(z0, z), z1 = std::max(z1, z);
    }
    bool has_z() const { return z0 <= z1; }
};

// An artist placed in 3-D data space.
class Artist3D : public Artist {
  public:
    virtual DataBounds3 bounds3() const = 0;
    DataBounds data_bounds() const override { return bounds3().xy; }
};

struct Line3DProps {
    std::string color;  // empty: next cycle colour
    double linewidth = 1.5;
    LineStyle linestyle = LineStyle::Solid;
    Marker marker = Marker::None;
    double markersize = 6;
    double alpha = 1;
    double zorder = 2;
    std::string label;
};
struct SurfaceProps {
    int rstride = 1, cstride = 1;
    std::optional<ScalarMapping> mapping;  // colour by the mean value of each face
    std::string color = "#1f77b4";         // used without a mapping
    double alpha = 1;
    bool antialiased = true;
    double linewidth = 0;  // mesh lines, points; 0 draws none
    std::string edgecolor = "black";
    double zorder = 2;
};

class Axes3D : public Axes {
  public:
    Axes3D(Figure* fig, QRectF rect);
    bool is_3d() const override { return true; }
    bool is_affine() const override { return false; }

    // ---- view ----
    void view_init(double elev, double azim);
    double elev() const { return elev_; }
    double azim() const { return azim_; }
    // Turn the view as a mouse drag from one display position to another does: a drag across
    // the whole box turns the azimuth by 180°, a drag over its height the elevation by 180°.
    void drag_rotate(QPointF from, QPointF to);

    // ---- limits ----
    Interval get_zlim() const;
    void set_zlim(double lo, double hi);
    void set_xlim3d(double lo, double hi) { set_xlim(lo, hi); }
    void set_ylim3d(double lo, double hi) { set_ylim(lo, hi); }

    // ---- box decorations ----
    void set_panes_visible(bool v) { panes_ = v; }
    void set_axis_lines_visible(bool v) { axis_lines_ = v; }
    void set_ticks_visible(bool v) { ticks_ = v; }  // ticks, their labels and the grid
    bool panes_visible() const { return panes_; }
    bool axis_lines_visible() const { return axis_lines_; }
    bool ticks_visible() const { return ticks_; }
    void set_zlabel(std::string t, const LabelProps& p = {});
    Axis& zaxis() { return zaxis_; }

    // ---- projection ----
    // Data -> clip space of the current limits and view (row-major 4x4).
    Mat4 projection_matrix() const;
    Projected project(double x, double y, double z) const;
    QPointF project_display(double x, double y, double z) const;
    QPointF ndc_to_display(double nx, double ny) const;
    // A data point as the 2-D axes would take it lies on the floor (z at the lower limit).
    QPointF to_display(double x, double y, Coords c = Coords::Data) const override;
    // The x and y of the floor point under a display position; nullopt when the floor is seen
    // edge-on.
    std::optional<QPointF> to_data(QPointF display) const override;

    // ---- artists ----
    std::shared_ptr<class Line3D> plot3d(std::vector<double> x, std::vector<double> y,
                                         std::vector<double> z, const Line3DProps& p = {});
    std::shared_ptr<class Text3D> text3d(double x, double y, double z, std::string s,
                                         const TextProps& p = {});
    // X, Y, Z of equal shape (rows along y, columns along x).
    std::shared_ptr<class Surface3D> plot_surface(const GridData& X, const GridData& Y,
                                                  const GridData& Z, const SurfaceProps& p);
    // Filled contours of Z laid flat on the plane z = offset.
    std::shared_ptr<class FloorContour3D> contourf_floor(const std::vector<double>& x,
                                                         const std::vector<double>& y,
                                                         const GridData& Z, int nlevels,
                                                         double offset, const ScalarMapping& m,
                                                         double alpha, double zorder);

    void draw(Renderer& r) override;
    void clear() override;

  private:
    struct Pane;
    void draw_box(Renderer& r);
    Vec3 box_scale() const;
    DataBounds3 bounds3_all() const;

    double elev_ = 30, azim_ = -60;
    std::shared_ptr<LimitGroup> zgroup_;
    Axis zaxis_;
    bool panes_ = true, axis_lines_ = true, ticks_ = true;
};

class Line3D : public Artist3D {
  public:
    Line3D(std::vector<double> x, std::vector<double> y, std::vector<double> z)
        : x_(std::move(x)), y_(std::move(y)), z_(std::move(z)) {}
    ArtistKind kind() const override { return ArtistKind::Line; }
    void draw(Renderer& r) override;
    DataBounds3 bounds3() const override;
    const std::vector<double>& xdata() const { return x_; }
    const std::vector<double>& ydata() const { return y_; }
    const std::vector<double>& zdata() const { return z_; }

    Color color{0, 0, 0, 1};
    double linewidth = 1.5;
    LineStyle linestyle = LineStyle::Solid;
    Marker marker = Marker::None;
    double markersize = 6;

  private:
    std::vector<double> x_, y_, z_;
};

// Text anchored at a 3-D point; it keeps its screen orientation.
class Text3D : public Text {
  public:
    Text3D(double x, double y, double z, std::string s, const TextProps& p);
    void draw(Renderer& r) override;
    Vec3 position3d() const { return p_; }

  private:
    Vec3 p_;
};

class Surface3D : public Artist3D {
  public:
    struct Face {
        std::vector<Vec3> v;
        Color color;
    };
    ArtistKind kind() const override { return ArtistKind::Collection; }
    void draw(Renderer& r) override;
    DataBounds3 bounds3() const override { return bounds_; }
    const std::vector<Face>& faces() const { return faces_; }
    int rstride() const { return rstride_; }
    int cstride() const { return cstride_; }
    bool antialiased() const { return antialiased_; }
    double linewidth() const { return linewidth_; }
    const std::optional<ScalarMapping>& mapping() const { return mapping_; }

  private:
    friend class Axes3D;
    std::vector<Face> faces_;
    DataBounds3 bounds_;
    int rstride_ = 1, cstride_ = 1;
    bool antialiased_ = true;
    double linewidth_ = 0;
    Color edge_;
    std::optional<ScalarMapping> mapping_;
};

class FloorContour3D : public Artist3D {
  public:
    ArtistKind kind() const override { return ArtistKind::Collection; }
    void draw(Renderer& r) override;
    DataBounds3 bounds3() const override { return bounds_; }
    const std::vector<double>& levels() const { return levels_; }
    double offset() const { return offset_; }
    const std::vector<Color>& band_colors() const { return bands_; }

  private:
    friend class Axes3D;
    // Painted pixel by pixel through the inverse of the plane's perspective, so the band edges
    // stay sharp at any resolution.
    std::vector<double> x_, y_;
    GridData z_;
    double x0_ = 0, x1_ = 1, y0_ = 0, y1_ = 1, offset_ = 0;
    std::vector<double> levels_;
    std::vector<Color> bands_;
    DataBounds3 bounds_;
};

}  // namespace vx::fig
