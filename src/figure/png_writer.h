#pragma once
// A lean PNG writer for figure exports: one fixed row filter and fast deflate. Figures are flat
// colour with long runs, so this compresses nearly as well as an adaptive encoder in a fraction
// of the time.
#include <QByteArray>
#include <QImage>

namespace vx::fig {

// The PNG file of an image: RGB (opaque formats) or RGBA, with the dpi in the pHYs chunk.
// Empty for a null image.
QByteArray encode_png(const QImage& image, double dpi, int level = 1);

}  // namespace vx::fig
