#pragma once
// ManualBaseline: the hand-placed baseline — a marking mode in which left clicks on the plot add
// background points, and "Aplicar", which subtracts the line through them from the loaded data.
// The points of the last baseline applied stay for the Raman deconvolution.
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vx {

namespace fig {
class Artist;
struct MouseEvent;
}  // namespace fig
class PlotContext;

class ManualBaseline {
  public:
    using Points = std::vector<std::pair<double, double>>;

    explicit ManualBaseline(PlotContext& ctx) : ctx_(ctx) {}

    void start();
    void apply();
    void clear();
    // One click of the marking mode (left button inside the axes adds a point).
    void click(const fig::MouseEvent& event);

    // The points being marked, in the order clicked.
    const Points& points() const { return points_; }
    // Replaces the points being marked (no markers are drawn for them).
    void set_points(Points points) { points_ = std::move(points); }
    // The points the Raman deconvolution subtracts: those being marked (2 or more), else those
    // of the last baseline applied.
    const Points& points_for_deconvolution() const {
        return points_.size() >= 2 ? points_ : last_applied_;
    }
    bool marking() const { return marking_; }
    // The canvas handler of the clicks while marking, if one is connected.
    std::optional<int> click_handler() const { return click_cid_; }
    // The markers drawn for the points.
    const std::vector<std::shared_ptr<fig::Artist>>& markers() const { return markers_; }

  private:
    // Leaves the marking mode and lets go of the click and key handlers.
    void end_marking();

    PlotContext& ctx_;
    Points points_;
    bool marking_ = false;
    std::optional<int> click_cid_;
    std::optional<int> key_cid_;  // the Enter key handler while marking
    std::vector<std::shared_ptr<fig::Artist>> markers_;
    Points last_applied_;
};

}  // namespace vx
