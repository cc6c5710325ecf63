#include "numeric/running_min.h"

#include <algorithm>
#include <vector>

namespace vx::numeric {

Array running_min(const Array& y, int size) {
    const Eigen::Index n = y.size();
    Array out(n);
    if (n == 0) return out;
    const Eigen::Index w = std::max(size, 1);
    const Eigen::Index left = w / 2;
    const Eigen::Index right = (w - 1) / 2;
    auto at = [&](Eigen::Index i) { return y[std::clamp<Eigen::Index>(i, 0, n - 1)]; };

    // Monotonic deque of positions in the padded sequence whose values increase strictly.
    std::vector<Eigen::Index> dq(static_cast<std::size_t>(n + w + 1));
    std::size_t head = 0, tail = 0;
    Eigen::Index next = -left;  // next padded position to enter the window
    for (Eigen::Index i = 0; i < n; ++i) {
        const Eigen::Index hi = i + right;
        for (; next <= hi; ++next) {
            const double v = at(next);
            while (tail > head && at(dq[tail - 1]) >= v) --tail;
            dq[tail++] = next;
        }
        while (dq[head] < i - left) ++head;
        out[i] = at(dq[head]);
    }
    return out;
}

}  // namespace vx::numeric
