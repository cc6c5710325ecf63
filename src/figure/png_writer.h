#pragma once
// A lean PNG writer for figure exports: one fixed row filter and fast deflate. Figures are flat
// colour with long runs, so this compresses nearly as well as an adaptive encoder in a fraction
// of the time.
#include <QImage>
#include <QString>

namespace vx::fig {

// Writes RGB (opaque formats) or RGBA; records the dpi in the pHYs chunk. False on I/O failure.
bool write_png(const QImage& image, const QString& path, double dpi, int level = 1);

}  // namespace vx::fig
