#pragma once
// An image map: a grid of values coloured through a colour map and a normalisation, covering a
// rectangle of data coordinates. Row 0 of the grid lies at the bottom of the rectangle (the
// lower y of the extent); pixels stretch with the axes, they need not be square.
#include <QImage>

#include "figure/artist.h"
#include "figure/scalar_mappable.h"

namespace vx::fig {

class Axes;

struct Extent {
    double x0 = 0, x1 = 1, y0 = 0, y1 = 1;
};

class Image : public Artist {
  public:
    // Without a normalisation the value range of the grid is used.
    Image(GridData z, Extent extent, ScalarMapping mapping);
    ArtistKind kind() const override { return ArtistKind::Image; }
    const GridData& array() const { return z_; }
    const Extent& extent() const { return extent_; }
    const ScalarMapping& mapping() const { return mapping_; }
    // The colour image, top row first (the row of the greatest y).
    const QImage& rgba() const { return image_; }
    // Colour of grid cell (i, j) as painted.
    Color cell_color(int i, int j) const;
    bool smooth() const { return smooth_; }
    void set_smooth(bool s) { smooth_ = s; }

    void draw(Renderer& r) override;
    DataBounds data_bounds() const override;

  private:
    GridData z_;
    Extent extent_;
    ScalarMapping mapping_;
    QImage image_;
    bool smooth_ = false;
};

// Adds the image and fits the view to its extent.
std::shared_ptr<Image> imshow(Axes& ax, GridData z, Extent extent, const std::string& cmap,
                              std::optional<Normalize> norm = std::nullopt, double zorder = 0);

}  // namespace vx::fig
