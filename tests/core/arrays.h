#pragma once
// Series for the engine tests, written as lists of numbers or taken from vectors.
#include <initializer_list>
#include <vector>

#include "base/array.h"

namespace vx {

inline Array arr(std::initializer_list<double> v) {
    Array a(static_cast<Eigen::Index>(v.size()));
    Eigen::Index i = 0;
    for (double d : v) a[i++] = d;
    return a;
}

inline Array to_array(const std::vector<double>& v) {
    return Eigen::Map<const Array>(v.data(), static_cast<Eigen::Index>(v.size()));
}

}  // namespace vx
