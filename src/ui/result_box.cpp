// Result boxes placed where they cover the least data (result_box.h).
#include "ui/result_box.h"

#include <limits>

#include "figure/figure.h"

namespace vx {

namespace {

// A corner of the axes for a result box: its anchor in axes fractions and the region (a
// quarter-ish of the box) the text is expected to cover.
struct Corner {
    double x, y;
    fig::HAlign ha;
    fig::VAlign va;
    bool left, top;
};
constexpr Corner CORNERS[] = {
    {0.02, 0.98, fig::HAlign::Left, fig::VAlign::Top, true, true},
    {0.98, 0.98, fig::HAlign::Right, fig::VAlign::Top, false, true},
    {0.98, 0.02, fig::HAlign::Right, fig::VAlign::Bottom, false, false},
    {0.02, 0.02, fig::HAlign::Left, fig::VAlign::Bottom, true, false},
};

}  // namespace

void result_box(fig::Axes& ax, const std::string& text, double fontsize, double alpha,
                const std::string& edge, const Array& x, const Array& y, bool transient,
                std::optional<fig::TextProps> props) {
    constexpr double W = 0.4, H = 0.35;  // the region a box of a few lines covers
    const double x0 = x.size() ? x.minCoeff() : 0, x1 = x.size() ? x.maxCoeff() : 1;
    const double y0 = y.size() ? y.minCoeff() : 0, y1 = y.size() ? y.maxCoeff() : 1;
    const double dx = x1 > x0 ? x1 - x0 : 1, dy = y1 > y0 ? y1 - y0 : 1;
    double best_cost = std::numeric_limits<double>::infinity();
    const Corner* best = &CORNERS[0];
    for (const Corner& c : CORNERS) {
        double cost = 0;
        for (const auto& t : ax.texts())
            if (t->coords() == fig::Coords::Axes && t->x() == c.x && t->y() == c.y)
                cost += 1e9;  // an earlier box sits there
        if (transient && c.left) cost += 1e6;
        for (Eigen::Index i = 0; i < x.size() && i < y.size(); ++i) {
            const double fx = (x[i] - x0) / dx, fy = (y[i] - y0) / dy;
            const bool in_x = c.left ? fx < W : fx > 1 - W;
            const bool in_y = c.top ? fy > 1 - H : fy < H;
            if (in_x && in_y) cost += 1;
        }
        if (cost < best_cost) best_cost = cost, best = &c;
    }
    fig::TextProps p = props ? *props : fig::result_box_props(fontsize, 0.5, alpha, edge);
    p.ha = best->ha;
    p.va = best->va;
    p.zorder = 20;  // above every curve
    ax.text(best->x, best->y, text, p);
}


}  // namespace vx
