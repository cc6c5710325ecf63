#pragma once
// Stream lines of a 2-D field over a regular grid.
//
// Lines are started from a spiral of seeds that runs from the border of the domain inwards and
// integrated both ways along the direction of the field, each one claiming the cells of a coarse
// occupancy grid it crosses; a line stops at the border, at a claimed cell, where the field
// vanishes or when it grows too long, and lines shorter than a tenth of the domain are dropped.
// density scales the occupancy grid (30 x 30 cells at density 1), so it scales how closely the
// lines pack. Each line carries one arrow head halfway along it.
#include <string>
#include <vector>

#include "figure/artist.h"
#include "figure/scalar_mappable.h"

namespace vx::fig {

class Axes;

struct StreamProps {
    double density = 1;
    double linewidth = 1.5;  // points
    std::string cmap = "viridis";
    std::string color = "#1f77b4";  // used when no colour values are given
    double arrowsize = 1;
    double zorder = 2;
    double alpha = 1;
};

class StreamLines : public Artist {
  public:
    struct Trajectory {
        std::vector<QPointF> pts;    // data coordinates
        std::vector<double> values;  // colour value at each point
    };
    ArtistKind kind() const override { return ArtistKind::Collection; }
    void draw(Renderer& r) override;
    DataBounds data_bounds() const override;
    const std::vector<Trajectory>& trajectories() const { return lines_; }
    const std::optional<ScalarMapping>& mapping() const { return mapping_; }
    double linewidth() const { return linewidth_; }
    double density() const { return density_; }

  private:
    friend std::shared_ptr<StreamLines> streamplot(Axes&, const std::vector<double>&,
                                                   const std::vector<double>&, const GridData&,
                                                   const GridData&, const GridData*,
                                                   const StreamProps&);
    std::vector<Trajectory> lines_;
    std::optional<ScalarMapping> mapping_;
    Color color_;
    double linewidth_ = 1.5, arrowsize_ = 1, density_ = 1;
    double x0_ = 0, x1_ = 1, y0_ = 0, y1_ = 1;
};

// x (columns) and y (rows) evenly spaced and ascending; U, V and the optional colour values C
// of their shape. The view is fitted to the grid.
std::shared_ptr<StreamLines> streamplot(Axes& ax, const std::vector<double>& x,
                                        const std::vector<double>& y, const GridData& U,
                                        const GridData& V, const GridData* C = nullptr,
                                        const StreamProps& p = {});

}  // namespace vx::fig
