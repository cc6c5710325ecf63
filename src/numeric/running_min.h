#pragma once
// Running (moving-window) minimum.
#include "base/array.h"

namespace vx::numeric {

// Minimum of the `size` samples centred on each sample: the window reaches size/2 samples to
// the left and (size - 1)/2 to the right; positions beyond either end repeat the end sample
// (scipy.ndimage.minimum_filter1d with mode 'nearest'). Linear in the number of samples.
// size < 1 counts as 1.
Array running_min(const Array& y, int size);

}  // namespace vx::numeric
