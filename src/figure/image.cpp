// Image maps.
#include "figure/image.h"

#include <QPainter>

#include "figure/axes.h"
#include "figure/renderer.h"

namespace vx::fig {

// Colours are resolved once, here; draw() only places and scales the finished picture.
Image::Image(GridData z, Extent extent, ScalarMapping mapping)
    : z_(std::move(z)), extent_(extent), mapping_(std::move(mapping)) {
    zorder_ = 0;
    // An empty grid still gets one transparent pixel, which keeps the image valid.
    image_ = QImage(std::max(z_.cols, 1), std::max(z_.rows, 1), QImage::Format_ARGB32);
    image_.fill(Qt::transparent);
    // A small table of the map, then one lookup per cell.
    QRgb lut[256];
    for (int k = 0; k < 256; ++k) lut[k] = mapping_.cmap.entry(k).qcolor().rgba();
    for (int i = 0; i < z_.rows; ++i) {
        auto* line = reinterpret_cast<QRgb*>(image_.scanLine(z_.rows - 1 - i));
        for (int j = 0; j < z_.cols; ++j) {
            double t = mapping_.norm(z_(i, j));
            if (std::isnan(t)) {
                // Zero is a fully transparent pixel, so NaN cells show what lies behind.
                line[j] = 0;
                continue;
            }
            // Splits 0 to 1 into 256 equal bins: 0.5 gives 128, and 1.0 would give 256 without the
            // cap.
            int k = std::min(255, int(std::clamp(t, 0.0, 1.0) * 256.0));
            line[j] = lut[k];
        }
    }
}

Color Image::cell_color(int i, int j) const {
    // Repeats the constructor's row flip; i and j must lie inside the grid.
    QColor c = image_.pixelColor(j, z_.rows - 1 - i);
    return {c.redF(), c.greenF(), c.blueF(), c.alphaF()};
}

DataBounds Image::data_bounds() const {
    DataBounds b;
    b.add_x(extent_.x0), b.add_x(extent_.x1), b.add_y(extent_.y0), b.add_y(extent_.y1);
    return b;
}

void Image::draw(Renderer& r) {
    Axes* ax = axes();
    if (!ax || z_.empty()) return;
    // Display y grows downwards, so the greater y gives the top corner. An inverted axis makes the
    // width or height negative.
    QPointF a = ax->to_display(extent_.x0, extent_.y1), b = ax->to_display(extent_.x1, extent_.y0);
    QRectF target(a, b);
    QRectF box = ax->box();
    // Ink is reported before the painting test so that measuring passes include the image.
    r.add_ink(target.normalized().intersected(box));
    if (!r.painting()) return;
    QPainter* p = r.painter();
    p->save();
    p->setClipRect(box, Qt::IntersectClip);
    p->setRenderHint(QPainter::SmoothPixmapTransform, smooth_);
    QImage img = image_;
    // An inverted axis flips the picture; QPainter wants a normalised rectangle.
    bool fx = target.width() < 0, fy = target.height() < 0;
    if (fx || fy) img = img.mirrored(fx, fy);
    if (alpha() < 1) p->setOpacity(alpha());
    p->drawImage(target.normalized(), img);
    p->restore();
}

std::shared_ptr<Image> imshow(Axes& ax, GridData z, Extent extent, const std::string& cmap,
                              std::optional<Normalize> norm, double zorder) {
    Normalize n;
    if (norm) {
        n = *norm;
    } else {
        // The range has to be read before z is moved into the image below. A NaN low end selects 0
        // to 1.
        auto [lo, hi] = z.finite_range();
        n = std::isnan(lo) ? Normalize{0, 1} : Normalize{lo, hi};
    }
    auto im = std::make_shared<Image>(std::move(z), extent, ScalarMapping{Colormap(cmap), n});
    im->set_zorder(zorder);
    ax.add(im);
    ax.set_xlim(extent.x0, extent.x1);
    ax.set_ylim(extent.y0, extent.y1);
    return im;
}

}  // namespace vx::fig
