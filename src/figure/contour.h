#pragma once
// Contour lines and filled contours of a grid of values.
//
// Levels fall on round values (multiples of 1, 2, 2.5 or 5 times a power of ten) chosen for a
// requested count, as the usual plotting stack does. Lines are traced by marching squares and
// coloured by their level; each line long enough can carry its level value inline, the line
// being interrupted under the label. Filled contours are painted band by band from the grid
// interpolated bilinearly at the resolution of the target, so their edges stay sharp at any dpi.
#include <QImage>
#include <QPointF>

#include <optional>
#include <string>
#include <vector>

#include "figure/artist.h"
#include "figure/scalar_mappable.h"

namespace vx::fig {

class Axes;

// Round levels for a request of n: at most n + 1 intervals. Filled contours keep the levels that
// enclose [lo, hi]; lines keep only those strictly inside (lo, hi).
std::vector<double> contour_levels(double lo, double hi, int n, bool filled);

// Polylines of one level over a grid with column coordinates x and row coordinates y.
std::vector<std::vector<QPointF>> trace_contour(const std::vector<double>& x,
                                                const std::vector<double>& y, const GridData& z,
                                                double level);

// The band of each value painted into a w x h image spanning [x0, x1] x [y0, y1] (top row at y1).
// colors[k] fills levels[k] <= z < levels[k+1] (the last band includes its upper level); values
// outside every band and NaN stay transparent.
QImage rasterize_bands(const std::vector<double>& x, const std::vector<double>& y,
                       const GridData& z, const std::vector<double>& levels,
                       const std::vector<QRgb>& colors, int w, int h, double x0, double x1,
                       double y0, double y1);

struct ContourProps {
    int levels = 7;  // requested count
    std::string cmap = "viridis";
    double linewidth = 1.5;  // points (lines)
    double alpha = 1;
    double zorder = 1;
    bool antialiased = false;  // filled bands
};

class ContourSet : public Artist {
  public:
    struct Level {
        double value;
        Color color;
        std::vector<std::vector<QPointF>> lines;  // data coordinates
    };
    ArtistKind kind() const override { return ArtistKind::Collection; }
    bool filled() const { return filled_; }
    const std::vector<double>& levels() const { return levels_; }
    // Lines of each level (line sets only).
    const std::vector<Level>& line_levels() const { return lines_; }
    // Colours of the bands between successive levels (filled sets only).
    const std::vector<Color>& band_colors() const { return bands_; }
    const ScalarMapping& mapping() const { return mapping_; }
    double linewidth() const { return linewidth_; }

    // Label every line with its level, inline, at the given size (lines only).
    void clabel(double fontsize = 10, bool inline_ = true);
    bool labelled() const { return label_size_.has_value(); }
    // Labels as last drawn: text, display anchor, rotation in degrees.
    struct DrawnLabel {
        std::string text;
        QPointF at;
        double rotation;
    };
    const std::vector<DrawnLabel>& drawn_labels() const { return drawn_labels_; }
    // Text of a level's label.
    std::string format_level(double v) const;

    void draw(Renderer& r) override;
    DataBounds data_bounds() const override;

  private:
    friend std::shared_ptr<ContourSet> contour(Axes&, const std::vector<double>&,
                                               const std::vector<double>&, const GridData&,
                                               const ContourProps&);
    friend std::shared_ptr<ContourSet> contourf(Axes&, const std::vector<double>&,
                                                const std::vector<double>&, const GridData&,
                                                const ContourProps&);
    void draw_lines(Renderer& r);
    void draw_filled(Renderer& r);

    bool filled_ = false;
    std::vector<double> x_, y_;
    GridData z_;
    std::vector<double> levels_;
    std::vector<Level> lines_;
    std::vector<Color> bands_;
    ScalarMapping mapping_;
    double linewidth_ = 1.5;
    bool antialiased_ = false;
    std::optional<double> label_size_;
    bool inline_ = true;
    std::vector<DrawnLabel> drawn_labels_;
};

// Contour lines and filled contours on a Cartesian axes; the view is fitted to the grid.
std::shared_ptr<ContourSet> contour(Axes& ax, const std::vector<double>& x,
                                    const std::vector<double>& y, const GridData& z,
                                    const ContourProps& p = {});
std::shared_ptr<ContourSet> contourf(Axes& ax, const std::vector<double>& x,
                                     const std::vector<double>& y, const GridData& z,
                                     const ContourProps& p = {});

}  // namespace vx::fig
