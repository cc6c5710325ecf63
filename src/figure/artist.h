#pragma once
// Base of everything an axes draws. An artist owns its state and draws itself through the
// renderer; the axes that holds it owns it (shared_ptr), and handles given out to callers stay
// valid after the artist was removed or the figure cleared: remove() then simply reports false.
#include <QPointF>

#include <memory>
#include <optional>
#include <string>

#include "figure/transform.h"

namespace vx::fig {

class Axes;
class Renderer;

enum class ArtistKind { Line, Fill, Text, Arrow, Table, Legend, Image, Collection, Other };

class Artist : public std::enable_shared_from_this<Artist> {
  public:
    virtual ~Artist() = default;
    virtual ArtistKind kind() const = 0;

    virtual void draw(Renderer& r) = 0;
    // Extent in data coordinates for autoscaling; nothing by default.
    virtual DataBounds data_bounds() const { return {}; }
    // Hit test at a display position (figure pixels), with tolerance_px of slack.
    virtual bool contains(QPointF display, double tolerance_px = 0) const;

    double zorder() const { return zorder_; }
    void set_zorder(double z) { zorder_ = z; }
    double alpha() const { return alpha_; }
    void set_alpha(double a) { alpha_ = a < 0 ? 0 : (a > 1 ? 1 : a); }
    const std::string& label() const { return label_; }
    void set_label(std::string l) { label_ = std::move(l); }
    bool visible() const { return visible_; }
    void set_visible(bool v) { visible_ = v; }
    bool clip_on() const { return clip_on_; }
    void set_clip_on(bool c) { clip_on_ = c; }
    // Whether labelled for a legend: not empty and not starting with '_'.
    bool has_legend_label() const { return !label_.empty() && label_[0] != '_'; }

    // Picking: with a tolerance (in points) the canvas reports presses within that distance.
    std::optional<double> picker() const { return picker_; }
    void set_picker(std::optional<double> tolerance_pt) { picker_ = tolerance_pt; }
    bool pickable() const { return picker_.has_value(); }
    // Whether a press at this display position picks the artist (its picker tolerance applied).
    bool pick_hit(QPointF display) const;

    // The axes holding the artist; null once removed or after the figure was cleared.
    Axes* axes() const { return axes_; }
    // Take the artist off its axes. False (and no harm) when it is no longer on one.
    bool remove();

  protected:
    Artist() = default;
    double zorder_ = 2;
    double alpha_ = 1;
    std::string label_;
    bool visible_ = true;
    bool clip_on_ = true;
    std::optional<double> picker_;

  private:
    friend class Axes;
    Axes* axes_ = nullptr;
};

using ArtistPtr = std::shared_ptr<Artist>;

}  // namespace vx::fig
