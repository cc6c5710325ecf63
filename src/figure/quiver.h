#pragma once
// Arrow fields: one arrow per node, its direction that of (u, v) on the screen, its length
// scaled automatically to the number of arrows and the axes width, coloured by a value through
// a colour map.
#include <QPolygonF>

#include <string>
#include <vector>

#include "figure/artist.h"
#include "figure/scalar_mappable.h"

namespace vx::fig {

class Axes;

enum class Pivot { Tail, Middle, Tip };

struct QuiverProps {
    std::string cmap = "viridis";
    Pivot pivot = Pivot::Tail;
    double alpha = 1;
    double zorder = 2;
};

class Quiver : public Artist {
  public:
    ArtistKind kind() const override { return ArtistKind::Collection; }
    void draw(Renderer& r) override;
    DataBounds data_bounds() const override;
    std::size_t size() const { return x_.size(); }
    Pivot pivot() const { return pivot_; }
    const ScalarMapping& mapping() const { return mapping_; }
    Color color_at(std::size_t k) const { return mapping_(c_[k]); }
    // Polygons as last drawn (display units), one per arrow; empty for a zero vector.
    const std::vector<QPolygonF>& drawn_arrows() const { return drawn_; }
    // Length in display units a vector of magnitude 1 gets in the current layout.
    double unit_length_px() const;

  private:
    friend std::shared_ptr<Quiver> quiver(Axes&, std::vector<double>, std::vector<double>,
                                          std::vector<double>, std::vector<double>,
                                          std::vector<double>, const QuiverProps&);
    std::vector<double> x_, y_, u_, v_, c_;
    Pivot pivot_ = Pivot::Tail;
    ScalarMapping mapping_;
    double mean_ = 1;
    std::vector<QPolygonF> drawn_;
};

// x, y, u, v and the colour values c are flat lists of equal length.
std::shared_ptr<Quiver> quiver(Axes& ax, std::vector<double> x, std::vector<double> y,
                               std::vector<double> u, std::vector<double> v, std::vector<double> c,
                               const QuiverProps& p = {});

}  // namespace vx::fig
