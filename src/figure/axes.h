#pragma once
// Axes: a box on the figure with its own data limits, ticks, frame, title, labels and artists.
// Axes is the Cartesian kind; polar and 3-D axes derive from it and override the transforms and
// the frame drawing (is_affine, to_display, to_data, draw_frame).
#include <QRectF>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "figure/arrow.h"
#include "figure/artist.h"
#include "figure/color.h"
#include "figure/errorbar.h"
#include "figure/legend.h"
#include "figure/line.h"
#include "figure/table.h"
#include "figure/text.h"
#include "figure/ticks.h"
#include "figure/transform.h"

namespace vx::fig {

class Figure;

enum class Side { Left = 0, Right = 1, Bottom = 2, Top = 3 };
enum class Which { X, Y, Both };

struct LineProps {
    std::string color;  // empty: the next colour of the axes' cycle
    LineStyle linestyle = LineStyle::Solid;
    Marker marker = Marker::None;
    double linewidth = 1.5;                        // points
    double markersize = 6;                         // points
    std::string markerfacecolor, markeredgecolor;  // empty: the line colour
    double alpha = 1;
    double zorder = 2;
    std::string label;
    std::optional<double> picker;  // pick tolerance in points
    bool clip_on = true;
    bool markers_clipped = true;  // false: markers may spill over the axes box
};

struct FillProps {
    std::string color;  // empty: the next colour of the axes' cycle
    double alpha = 1;
    double zorder = 1;
    std::string label;
    std::string edgecolor;  // empty: no outline
    double linewidth = 0;
};

struct TitleProps {
    double fontsize = 12;
    double pad = 6;  // points between the axes and the title
    bool bold = false;
    std::string color = "black";
};

struct LabelProps {
    double fontsize = 10;
    std::string color = "black";
    double labelpad = 4;  // points
    bool bold = false;
};

struct GridProps {
    LineStyle linestyle = LineStyle::Solid;
    double alpha = 1;
    std::string color = "#b0b0b0";
    double linewidth = 0.8;
};

// Only the given fields change.
struct TickParams {
    std::optional<std::string> color;       // tick marks and labels
    std::optional<std::string> labelcolor;  // labels only
    std::optional<double> labelsize;        // points
    std::optional<double> length;           // points
    std::optional<double> width;            // points
};

struct Spine {
    bool visible = true;
    Color color{0, 0, 0, 1};
    double linewidth = 0.8;
};

// One axis (x or y) of an axes: tick choice and style, label, grid.
struct Axis {
    // Fixed tick positions (and texts) replace the automatic ones when set.
    std::optional<std::vector<double>> fixed_ticks;
    std::optional<std::vector<std::string>> fixed_labels;
    bool ticklabels_visible = true;
    bool visible = true;
    Color tick_color{0, 0, 0, 1};
    Color label_color{0, 0, 0, 1};  // tick labels
    double labelsize = 10, tick_length = 3.5, tick_width = 0.8, tick_pad = 3.5;
    std::string label;
    LabelProps label_props;
    bool grid = false;
    GridProps grid_props;
    // Logarithmic scale: decades as major ticks labelled 10ⁿ, 2…9 × 10ⁿ as minor ticks, and
    // values that are not positive left out of the drawing and the limits.
    bool log = false;
};

// Limits of one direction, shared by the axes of a shared group.
struct LimitGroup {
    Interval lim{0, 1};
    bool autoscale = true;
    std::vector<Axes*> members;
};

struct ViewState {
    Interval x, y;
    bool autox = true, autoy = true;
};

class Axes : public std::enable_shared_from_this<Axes> {
  public:
    // rect: left, bottom, width, height as fractions of the figure.
    Axes(Figure* fig, QRectF rect);
    virtual ~Axes();
    Axes(const Axes&) = delete;
    Axes& operator=(const Axes&) = delete;

    Figure* figure() const { return figure_; }
    QRectF position() const { return rect_; }
    void set_position(QRectF rect) { rect_ = rect; }
    virtual bool is_polar() const { return false; }
    virtual bool is_3d() const { return false; }

    // ---- artists ----
    std::shared_ptr<Line2D> plot(std::vector<double> x, std::vector<double> y,
                                 const LineProps& p = {});
    std::shared_ptr<FillBetween> fill_between(std::vector<double> x, std::vector<double> y1,
                                              std::vector<double> y2, const FillProps& p = {});
    std::shared_ptr<FillBetween> fill_between(std::vector<double> x, std::vector<double> y1,
                                              double y2 = 0, const FillProps& p = {});
    // Vertical error bars of ±yerr at (x, y).
    std::shared_ptr<ErrorBars> errorbar(std::vector<double> x, std::vector<double> y,
                                        std::vector<double> yerr, const ErrorBarProps& p = {});
    // Horizontal line across the axes at y (data), x from xmin to xmax in axes fractions.
    std::shared_ptr<Line2D> axhline(double y, const LineProps& p = {}, double xmin = 0,
                                    double xmax = 1);
    std::shared_ptr<Line2D> axvline(double x, const LineProps& p = {}, double ymin = 0,
                                    double ymax = 1);
    std::shared_ptr<Text> text(double x, double y, std::string s, const TextProps& p = {});
    std::shared_ptr<Arrow> arrow(double x1, double y1, double x2, double y2,
                                 const ArrowProps& p = {});
    std::shared_ptr<Table> table(const std::vector<std::vector<std::string>>& cells,
                                 const std::vector<std::string>& col_labels = {},
                                 const TableProps& p = {});
    // Any artist (the polar and 3-D kinds, images, contours...).
    template <class T>
    std::shared_ptr<T> add(std::shared_ptr<T> a) {
        attach(a);
        return a;
    }
    const std::vector<ArtistPtr>& artists() const { return artists_; }
    std::vector<std::shared_ptr<Line2D>> lines() const;
    std::vector<std::shared_ptr<Text>> texts() const;
    bool remove_artist(const Artist* a);
    // Colour the next automatic line (or band) will take, advancing the cycle.
    Color next_line_color();
    Color next_fill_color();

    // ---- legend ----
    // From the labelled artists, in the order they were added; null when none has a label.
    std::shared_ptr<Legend> legend(const LegendProps& p = {});
    // From given artists and texts (an artist may be an empty line made only for its entry).
    std::shared_ptr<Legend> legend(const std::vector<ArtistPtr>& handles,
                                   const std::vector<std::string>& texts, const LegendProps& p);
    std::shared_ptr<Legend> get_legend() const { return legend_; }
    void remove_legend();
    // Labelled artists, the ones a legend would list.
    std::vector<ArtistPtr> legend_handles() const;
    // An X interval (data units) where no data may lie under a "best" legend, as no text may:
    // the head of a transient, which a reader of the figure looks at first. Cleared by clear().
    void set_keep_clear_x(std::optional<std::pair<double, double>> x) { keep_clear_x_ = x; }
    const std::optional<std::pair<double, double>>& keep_clear_x() const { return keep_clear_x_; }
    // Points (data units) a "best" legend keeps clear of as it does of texts: the tops of fitted
    // bands. Cleared by clear().
    void set_keep_clear_points(std::vector<std::pair<double, double>> p) {
        keep_clear_points_ = std::move(p);
    }
    const std::vector<std::pair<double, double>>& keep_clear_points() const {
        return keep_clear_points_;
    }

    // ---- limits ----
    Interval get_xlim() const;
    Interval get_ylim() const;
    void set_xlim(double lo, double hi);
    void set_ylim(double lo, double hi);
    void set_autoscale(Which w, bool on = true);
    bool autoscale_x() const { return xgroup_->autoscale; }
    bool autoscale_y() const { return ygroup_->autoscale; }
    void set_margins(double mx, double my) { margin_x_ = mx, margin_y_ = my; }
    DataBounds data_bounds() const;  // of this axes' own artists
    ViewState view() const;
    void set_view(const ViewState& v);
    // Join another axes' x (or y) limits; both show the same range from then on.
    void share_x(Axes& other);
    void share_y(Axes& other);

    // ---- ticks, axis, frame ----
    Axis& xaxis() { return xaxis_; }
    Axis& yaxis() { return yaxis_; }
    const Axis& xaxis() const { return xaxis_; }
    const Axis& yaxis() const { return yaxis_; }
    void set_xscale_log(bool on) { xaxis_.log = on; }
    void set_yscale_log(bool on) { yaxis_.log = on; }
    bool xscale_log() const { return xaxis_.log; }
    bool yscale_log() const { return yaxis_.log; }
    // Minor tick positions (log axes only; empty otherwise).
    std::vector<double> xminorticks() const;
    std::vector<double> yminorticks() const;
    void set_xticks(std::vector<double> locs, std::vector<std::string> labels = {});
    void set_yticks(std::vector<double> locs, std::vector<std::string> labels = {});
    void set_ticklabels_visible(Which w, bool visible);
    void tick_params(Which w, const TickParams& p);
    // Tick positions and labels as they would be drawn now.
    std::vector<double> xticks() const;
    std::vector<double> yticks() const;
    TickLabels xticklabels() const;
    TickLabels yticklabels() const;

    Spine& spine(Side s) { return spines_[std::size_t(s)]; }
    const Spine& spine(Side s) const { return spines_[std::size_t(s)]; }
    void set_axis_off() { axison_ = false; }
    void set_axis_on() { axison_ = true; }
    bool axison() const { return axison_; }
    // Height / width of the plotting box (1 for a square); nullopt fills the position.
    void set_box_aspect(std::optional<double> a) { box_aspect_ = a; }
    std::optional<double> box_aspect() const { return box_aspect_; }
    const Color& facecolor() const { return face_; }
    void set_facecolor(const Color& c) { face_ = c; }
    void grid(bool on, Which w = Which::Both, const GridProps& p = {});

    // ---- title and labels ----
    void set_title(std::string t, const TitleProps& p = {});
    const std::string& title() const { return title_; }
    const TitleProps& title_props() const { return title_props_; }
    void set_xlabel(std::string t, const LabelProps& p = {});
    void set_ylabel(std::string t, const LabelProps& p = {});

    // ---- transforms ----
    // The plotting box on the figure (display units); square when a box aspect is set.
    QRectF box() const;
    // False on a log axis: data then reach the display through to_display only.
    virtual bool is_affine() const { return !xaxis_.log && !yaxis_.log; }
    // data -> display for linear axes; on a log axis it maps log10 of the data.
    Affine2D data_transform() const;
    Affine2D axes_transform() const;  // axes fraction -> display
    virtual QPointF to_display(double x, double y, Coords c = Coords::Data) const;
    // Display -> data; nullopt where the axes cannot invert (outside a projection).
    virtual std::optional<QPointF> to_data(QPointF display) const;
    QPointF to_axes_fraction(QPointF display) const;
    bool contains_display(QPointF display) const;  // inside the axes box

    // ---- drawing and picking ----
    virtual void draw(Renderer& r);
    // Artists (and the legend) that a press at this position picks, topmost first.
    std::vector<ArtistPtr> pick(QPointF display) const;
    // Remove everything and restore the defaults (limits, ticks, title...).
    virtual void clear();

  protected:
    friend class Figure;
    friend class Artist;
    void attach(const ArtistPtr& a);
    // Frame, ticks and grid; draw_frame runs before the artists for the grid, and again after.
    virtual void draw_background(Renderer& r);
    virtual void draw_axis_decorations(Renderer& r);
    // The title, centred above the box (raised by `lift` device pixels more than its pad).
    void draw_title(Renderer& r, double lift = 0) const;
    std::vector<double> ticks_for(const Axis& ax, Interval lim, double length_px, bool is_x) const;
    Interval limits_of(const LimitGroup& g, bool is_x) const;
    Interval log_limits(const LimitGroup& g, bool is_x) const;
    // A data value in the axis' scale (log10 on a log axis, NaN there for v <= 0) and back.
    static double scaled(const Axis& a, double v);
    // The labels of an axis's ticks: its fixed labels, or the formatted values.
    static TickLabels labels_for(const Axis& ax, const std::vector<double>& ticks);
    static double unscaled(const Axis& a, double v);
    void detach_figure();
    // The artists in drawing order (ascending zorder), or topmost first; equal zorders keep the
    // order they were added in either way.
    std::vector<ArtistPtr> artists_by_zorder(bool topmost_first = false) const;

    Figure* figure_;
    QRectF rect_;
    std::vector<ArtistPtr> artists_;
    std::shared_ptr<Legend> legend_;
    double legend_room_ = 0;  // display units the box gives up on its right for the legend
    std::shared_ptr<LimitGroup> xgroup_, ygroup_;
    double margin_x_ = 0.05, margin_y_ = 0.05;
    Axis xaxis_, yaxis_;
    std::array<Spine, 4> spines_;
    bool axison_ = true;
    std::optional<double> box_aspect_;
    std::optional<std::pair<double, double>> keep_clear_x_;
    std::vector<std::pair<double, double>> keep_clear_points_;
    Color face_{1, 1, 1, 1};
    std::string title_;
    TitleProps title_props_;
    std::size_t line_cycle_ = 0, fill_cycle_ = 0;
};

using AxesPtr = std::shared_ptr<Axes>;

}  // namespace vx::fig
