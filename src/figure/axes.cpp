// Cartesian axes: limits, ticks, frame, title, labels and the artists they hold.
#include "figure/axes.h"

#include <algorithm>
#include <cmath>

#include "figure/figure.h"
#include "figure/renderer.h"

namespace vx::fig {

// ---- Artist members that need the axes ----

bool Artist::contains(QPointF, double) const {
    // An artist that does not override this can never be hit, and so never picked, even with a
    // picker set.
    return false;
}

bool Artist::remove() {
    // The axes does the removal because it holds the owning pointer; axes_ is null after a
    // removal, so a second call reports false.
    Axes* a = axes_;
    if (!a) return false;
    return a->remove_artist(this);
}

bool Artist::pick_hit(QPointF display) const {
    if (!picker_ || !visible_ || !axes_) return false;
    double dpi = axes_->figure() ? axes_->figure()->dpi() : 100.0;
    // The picker tolerance is in points and contains expects pixels: 5 pt at 100 dpi become about
    // 6.9 px.
    return contains(display, *picker_ * dpi / 72.0);
}

// ---- construction ----

Axes::Axes(Figure* fig, QRectF rect) : figure_(fig), rect_(rect) {
    // Limits live in a group per direction, not in the axes itself. A new axes is the sole member
    // of its two groups; share_x and share_y later move it into another's.
    xgroup_ = std::make_shared<LimitGroup>();
    ygroup_ = std::make_shared<LimitGroup>();
    xgroup_->members.push_back(this);
    ygroup_->members.push_back(this);
}

// Handles held by callers may outlive the axes, so their back pointers are cleared. A shared limit
// group may outlive it too, and its members are plain pointers: left in the list, this axes would
// be asked for its data bounds after destruction.
Axes::~Axes() {
    for (auto& a : artists_) a->axes_ = nullptr;
    if (legend_) legend_->axes_ = nullptr;
    for (auto* g : {xgroup_.get(), ygroup_.get()}) {
        auto& m = g->members;
        m.erase(std::remove(m.begin(), m.end(), this), m.end());
    }
}

void Axes::detach_figure() {
    // Without a figure, sizes fall back to 1000 × 700 px and 100 dpi in the methods below.
    figure_ = nullptr;
}

void Axes::clear() {
    for (auto& a : artists_) a->axes_ = nullptr;
    artists_.clear();
    remove_legend();
    // The limit groups are kept, so sharing survives a clear, and autoscaling comes back on for
    // the other axes of the same groups as well.
    xgroup_->autoscale = ygroup_->autoscale = true;
    xaxis_ = Axis{};
    yaxis_ = Axis{};
    spines_ = {};
    axison_ = true;
    box_aspect_.reset();
    keep_clear_x_.reset();
    keep_clear_points_.clear();
    face_ = {1, 1, 1, 1};
    title_.clear();
    title_props_ = {};
    line_cycle_ = fill_cycle_ = 0;
    margin_x_ = margin_y_ = 0.05;
}

// ---- artists ----

void Axes::attach(const ArtistPtr& a) {
    if (!a) return;
    // An artist belongs to one axes at a time: it leaves its old one first, and attaching it again
    // to the same axes does nothing, so it is not listed twice.
    if (a->axes_ && a->axes_ != this) a->remove();
    if (a->axes_ == this) return;
    a->axes_ = this;
    artists_.push_back(a);
}

bool Axes::remove_artist(const Artist* a) {
    // The legend is held apart from artists_, so it needs its own test before the search.
    if (legend_ && legend_.get() == a) {
        remove_legend();
        return true;
    }
    auto it = std::find_if(artists_.begin(), artists_.end(),
                           [a](const ArtistPtr& p) { return p.get() == a; });
    if (it == artists_.end()) return false;
    // This extra reference keeps the artist alive past the erase, which may drop the last owner;
    // axes_ could not be cleared afterwards without it.
    ArtistPtr keep = *it;
    artists_.erase(it);
    keep->axes_ = nullptr;
    return true;
}

Color Axes::next_line_color() {
    // The counter moves only when a colour is taken from the cycle, so a line with an explicit
    // colour does not use one up. Fills count separately.
    return cycle_color(line_cycle_++);
}
Color Axes::next_fill_color() {
    return cycle_color(fill_cycle_++);
}

std::shared_ptr<Line2D> Axes::plot(std::vector<double> x, std::vector<double> y,
                                   const LineProps& p) {
    auto line = std::make_shared<Line2D>(std::move(x), std::move(y));
    line->set_color(p.color.empty() ? next_line_color() : to_color(p.color));
    line->set_linestyle(p.linestyle);
    line->set_marker(p.marker);
    line->set_linewidth(p.linewidth);
    line->set_markersize(p.markersize);
    if (!p.markerfacecolor.empty()) line->set_markerfacecolor(to_color(p.markerfacecolor));
    if (!p.markeredgecolor.empty()) line->set_markeredgecolor(to_color(p.markeredgecolor));
    line->set_alpha(p.alpha);
    line->set_zorder(p.zorder);
    line->set_label(p.label);
    line->set_picker(p.picker);
    line->set_clip_on(p.clip_on);
    line->set_markers_clipped(p.markers_clipped);
    attach(line);
    return line;
}

std::shared_ptr<FillBetween> Axes::fill_between(std::vector<double> x, std::vector<double> y1,
                                                std::vector<double> y2, const FillProps& p) {
    auto f = std::make_shared<FillBetween>(std::move(x), std::move(y1), std::move(y2));
    f->set_facecolor(p.color.empty() ? next_fill_color() : to_color(p.color));
    if (!p.edgecolor.empty()) f->set_edgecolor(to_color(p.edgecolor));
    f->set_linewidth(p.linewidth);
    f->set_alpha(p.alpha);
    f->set_zorder(p.zorder);
    f->set_label(p.label);
    attach(f);
    return f;
}

std::shared_ptr<FillBetween> Axes::fill_between(std::vector<double> x, std::vector<double> y1,
                                                double y2, const FillProps& p) {
    // Built before x is moved away, since its length comes from x.size().
    std::vector<double> base(x.size(), y2);
    return fill_between(std::move(x), std::move(y1), std::move(base), p);
}

std::shared_ptr<Line2D> Axes::axhline(double y, const LineProps& p, double xmin, double xmax) {
    auto line = plot({xmin, xmax}, {y, y}, p);
    // plot takes both pairs as plain numbers; this makes xmin and xmax fractions of the box width
    // while y stays in data units, so the line keeps its extent when the x limits change.
    line->set_coords(Coords::XAxesYData);
    return line;
}

std::shared_ptr<Line2D> Axes::axvline(double x, const LineProps& p, double ymin, double ymax) {
    auto line = plot({x, x}, {ymin, ymax}, p);
    line->set_coords(Coords::XDataYAxes);
    return line;
}

std::shared_ptr<Text> Axes::text(double x, double y, std::string s, const TextProps& p) {
    auto t = std::make_shared<Text>(x, y, std::move(s), p);
    attach(t);
    return t;
}

std::shared_ptr<Arrow> Axes::arrow(double x1, double y1, double x2, double y2,
                                   const ArrowProps& p) {
    auto a = std::make_shared<Arrow>(x1, y1, x2, y2, p);
    attach(a);
    return a;
}

std::shared_ptr<Table> Axes::table(const std::vector<std::vector<std::string>>& cells,
                                   const std::vector<std::string>& col_labels,
                                   const TableProps& p) {
    auto t = std::make_shared<Table>(cells, col_labels, p);
    attach(t);
    return t;
}

// Lists the lines in the order they were attached. The unchecked cast relies on kind() returning
// Line for nothing but Line2D and its subclasses.
std::vector<std::shared_ptr<Line2D>> Axes::lines() const {
    std::vector<std::shared_ptr<Line2D>> out;
    for (const auto& a : artists_)
        if (a->kind() == ArtistKind::Line) out.push_back(std::static_pointer_cast<Line2D>(a));
    return out;
}

std::vector<std::shared_ptr<Text>> Axes::texts() const {
    std::vector<std::shared_ptr<Text>> out;
    for (const auto& a : artists_)
        if (a->kind() == ArtistKind::Text) out.push_back(std::static_pointer_cast<Text>(a));
    return out;
}

std::shared_ptr<ErrorBars> Axes::errorbar(std::vector<double> x, std::vector<double> y,
                                          std::vector<double> yerr, const ErrorBarProps& p) {
    auto e = std::make_shared<ErrorBars>(std::move(x), std::move(y), std::move(yerr), p);
    attach(e);
    return e;
}

// ---- legend ----

std::vector<ArtistPtr> Axes::legend_handles() const {
    std::vector<ArtistPtr> out;
    for (const auto& a : artists_)
        if (a->has_legend_label()) out.push_back(a);
    return out;
}

std::shared_ptr<Legend> Axes::legend(const LegendProps& p) {
    auto handles = legend_handles();
    // With nothing labelled the result is null and a legend already present stays, because the
    // replacement happens in the other overload.
    if (handles.empty()) return nullptr;
    std::vector<std::string> texts;
    for (const auto& h : handles) texts.push_back(h->label());
    return legend(handles, texts, p);
}

std::shared_ptr<Legend> Axes::legend(const std::vector<ArtistPtr>& handles,
                                     const std::vector<std::string>& texts, const LegendProps& p) {
    std::vector<LegendEntry> entries;
    for (std::size_t i = 0; i < handles.size(); ++i)
        entries.push_back({handles[i], i < texts.size() ? texts[i] : std::string()});
    auto lg = std::make_shared<Legend>(std::move(entries), p);
    // The old legend is detached first, which also sets legend_room_ back to 0. The new one is
    // then linked by hand, since it does not go through attach.
    remove_legend();
    legend_ = lg;
    lg->axes_ = this;
    return lg;
}

void Axes::remove_legend() {
    if (!legend_) return;
    legend_->axes_ = nullptr;
    legend_.reset();
    // Gives the width reserved for the legend back to box().
    legend_room_ = 0;
}

// ---- limits ----

DataBounds Axes::data_bounds() const {
    DataBounds b;
    for (const auto& a : artists_) b.add(a->data_bounds());
    return b;
}

double Axes::scaled(const Axis& a, double v) {
    if (!a.log) return v;
    // A value of zero or less has no place on a log axis and becomes NaN, which carries through
    // the transform to the display position.
    return v > 0 ? std::log10(v) : std::numeric_limits<double>::quiet_NaN();
}

double Axes::unscaled(const Axis& a, double v) {
    return a.log ? std::pow(10.0, v) : v;
}

// Limits of a log axis: the positive data with the margin taken in decades; limits set by hand
// that are not both positive give way to those. No positive data: 1 to 10.
Interval Axes::log_limits(const LimitGroup& g, bool is_x) const {
    if (!g.autoscale && g.lim.lo > 0 && g.lim.hi > 0) return g.lim;
    DataBounds b;
    // All axes of the group contribute their data, so shared axes frame the union; the margin is
    // that of the axes being asked.
    for (Axes* m : g.members) b.add(m->data_bounds());
    const double lo = is_x ? b.x0_pos : b.y0_pos, hi = is_x ? b.x1 : b.y1;
    if (!(lo < INFINITY) || !(hi > 0)) return {1, 10};
    double llo = std::log10(lo), lhi = std::log10(hi);
    // A single positive value gets a tenth of a decade on either side: for 10 with a 0.05 margin
    // the exponents run from 0.89 to 1.11, about 7.8 to 12.9.
    if (lhi - llo < 1e-10) llo -= 0.1, lhi += 0.1;
    const double d = (lhi - llo) * (is_x ? margin_x_ : margin_y_);
    return {std::pow(10.0, llo - d), std::pow(10.0, lhi + d)};
}

// Limits are worked out anew on each call, so they follow the data while autoscale is on. Data
// from 0 to 10 with a margin of 0.05 give -0.5 to 10.5; without data the range is 0 to 1.
Interval Axes::limits_of(const LimitGroup& g, bool is_x) const {
    if ((is_x ? xaxis_ : yaxis_).log) return log_limits(g, is_x);
    if (!g.autoscale) return g.lim;
    DataBounds b;
    double margin = is_x ? margin_x_ : margin_y_;
    for (Axes* m : g.members) b.add(m->data_bounds());
    bool has = is_x ? b.has_x() : b.has_y();
    if (!has) return {0, 1};
    double lo = is_x ? b.x0 : b.y0, hi = is_x ? b.x1 : b.y1;
    double d = (hi - lo) * margin;
    lo -= d, hi += d;
    double amax = std::max(std::fabs(lo), std::fabs(hi));
    // A range with no usable width would make the transform degenerate, so it is widened by 5% of
    // its value: data all at 5 give 4.75 to 5.25, and all at 0 give ±0.05. The absolute values
    // make this widen for negative data too.
    if (hi - lo <= amax * 1e-12 || hi - lo <= 1e-300) {
        if (amax == 0) return {-0.05, 0.05};
        lo -= 0.05 * std::fabs(lo), hi += 0.05 * std::fabs(hi);
    }
    return {lo, hi};
}

Interval Axes::get_xlim() const {
    return limits_of(*xgroup_, true);
}
Interval Axes::get_ylim() const {
    return limits_of(*ygroup_, false);
}

void Axes::set_xlim(double lo, double hi) {
    // The limits go to the group, so every axes sharing x takes them. They are stored in the order
    // given; lo above hi is not swapped.
    xgroup_->lim = {lo, hi};
    xgroup_->autoscale = false;
}

void Axes::set_ylim(double lo, double hi) {
    ygroup_->lim = {lo, hi};
    ygroup_->autoscale = false;
}

void Axes::set_autoscale(Which w, bool on) {
    // Turning autoscale on leaves the stored limits alone, so turning it off again brings back the
    // last ones set.
    if (w != Which::Y) xgroup_->autoscale = on;
    if (w != Which::X) ygroup_->autoscale = on;
}

ViewState Axes::view() const {
    // Holds the limits as currently resolved along with the autoscale flags. After set_view with a
    // flag on, the stored limits are not used until autoscale is switched off.
    return {get_xlim(), get_ylim(), xgroup_->autoscale, ygroup_->autoscale};
}

void Axes::set_view(const ViewState& v) {
    xgroup_->lim = v.x;
    ygroup_->lim = v.y;
    xgroup_->autoscale = v.autox;
    ygroup_->autoscale = v.autoy;
}

namespace {
// Moves self alone: the other members of its old group stay together there. From then on self
// follows the limits and autoscale flag of the group it joins, and its own former limits no longer
// apply to it.
void join(std::shared_ptr<LimitGroup>& mine, std::shared_ptr<LimitGroup>& theirs, Axes* self) {
    if (mine == theirs) return;
    auto& m = mine->members;
    m.erase(std::remove(m.begin(), m.end(), self), m.end());
    mine = theirs;
    mine->members.push_back(self);
}
}  // namespace

void Axes::share_x(Axes& other) {
    join(xgroup_, other.xgroup_, this);
}
void Axes::share_y(Axes& other) {
    join(ygroup_, other.ygroup_, this);
}

// ---- ticks ----

void Axes::set_xticks(std::vector<double> locs, std::vector<std::string> labels) {
    xaxis_.fixed_ticks = std::move(locs);
    // Labels from an earlier call are dropped even when none are given; otherwise they would be
    // paired with the new positions. Without labels the text is formatted from the numbers.
    xaxis_.fixed_labels.reset();
    if (!labels.empty()) xaxis_.fixed_labels = std::move(labels);
}

void Axes::set_yticks(std::vector<double> locs, std::vector<std::string> labels) {
    yaxis_.fixed_ticks = std::move(locs);
    yaxis_.fixed_labels.reset();
    if (!labels.empty()) yaxis_.fixed_labels = std::move(labels);
}

void Axes::set_ticklabels_visible(Which w, bool visible) {
    if (w != Which::Y) xaxis_.ticklabels_visible = visible;
    if (w != Which::X) yaxis_.ticklabels_visible = visible;
}

void Axes::tick_params(Which w, const TickParams& p) {
    for (Axis* a : {&xaxis_, &yaxis_}) {
        if ((a == &xaxis_ && w == Which::Y) || (a == &yaxis_ && w == Which::X)) continue;
        // color sets ticks and labels together, so labelcolor must come after it to win when both
        // are given.
        if (p.color) a->tick_color = a->label_color = to_color(*p.color);
        if (p.labelcolor) a->label_color = to_color(*p.labelcolor);
        if (p.labelsize) a->labelsize = *p.labelsize;
        if (p.length) a->tick_length = *p.length;
        if (p.width) a->tick_width = *p.width;
    }
}

std::vector<double> Axes::ticks_for(const Axis& ax, Interval lim, double length_px,
                                    bool is_x) const {
    // Reversed limits are put in order first, so an inverted axis gets ticks as well.
    double lo = std::min(lim.lo, lim.hi), hi = std::max(lim.lo, lim.hi);
    // The slack keeps a fixed tick that lies on a limit but misses it by rounding.
    double eps = (hi - lo) * 1e-10;
    std::vector<double> out;
    if (ax.fixed_ticks) {
        for (double t : *ax.fixed_ticks)
            if (t >= lo - eps && t <= hi + eps) out.push_back(t);
        return out;
    }
    double dpi = figure_ ? figure_->dpi() : 100.0;
    double length_pt = length_px * 72.0 / dpi;
    // Room for one tick, in points: three label sizes along x, where labels lie side by side, and
    // two along y. For 250 px at 100 dpi (180 pt) and a label size of 10, that gives 6 on x and 9
    // on y.
    double per_tick = ax.labelsize * (is_x ? 3.0 : 2.0);
    int n = int(std::floor(length_pt / std::max(per_tick, 1.0)));
    if (ax.log) return log_ticks(lo, hi, std::clamp(n, 1, 9));
    return nice_ticks(lo, hi, std::clamp(n, 1, 9));
}

std::vector<double> Axes::xminorticks() const {
    // Minor ticks exist only on a log axis with automatic major ticks; the major ones are passed
    // along to the helper.
    if (!xaxis_.log || xaxis_.fixed_ticks) return {};
    return log_minor_ticks(get_xlim().lo, get_xlim().hi, xticks());
}
std::vector<double> Axes::yminorticks() const {
    if (!yaxis_.log || yaxis_.fixed_ticks) return {};
    return log_minor_ticks(get_ylim().lo, get_ylim().hi, yticks());
}

std::vector<double> Axes::xticks() const {
    // The tick count depends on the width of the box, so reserving room for a legend or setting an
    // aspect can change the ticks.
    return ticks_for(xaxis_, get_xlim(), box().width(), true);
}
std::vector<double> Axes::yticks() const {
    return ticks_for(yaxis_, get_ylim(), box().height(), false);
}

TickLabels Axes::labels_for(const Axis& ax, const std::vector<double>& ticks) {
    if (ax.fixed_ticks && ax.fixed_labels) {
        TickLabels out;
        // Labels go with the fixed positions in order; positions outside the view drop theirs.
        for (double t : ticks) {
            // Exact comparison works here because the ticks were copied from fixed_ticks. With
            // positions 0, 1, 2 labelled a, b, c and a view from 1 to 2, the result is b, c; a
            // position without a label gets an empty one.
            auto it = std::find(ax.fixed_ticks->begin(), ax.fixed_ticks->end(), t);
            std::size_t i = std::size_t(it - ax.fixed_ticks->begin());
            out.labels.push_back(i < ax.fixed_labels->size() ? (*ax.fixed_labels)[i] : "");
        }
        return out;
    }
    if (ax.log) return format_log_ticks(ticks);
    return format_ticks(ticks);
}

TickLabels Axes::xticklabels() const {
    return labels_for(xaxis_, xticks());
}
TickLabels Axes::yticklabels() const {
    return labels_for(yaxis_, yticks());
}

void Axes::grid(bool on, Which w, const GridProps& p) {
    if (w != Which::Y) xaxis_.grid = on, xaxis_.grid_props = p;
    if (w != Which::X) yaxis_.grid = on, yaxis_.grid_props = p;
}

void Axes::set_title(std::string t, const TitleProps& p) {
    title_ = std::move(t);
    title_props_ = p;
}

void Axes::set_xlabel(std::string t, const LabelProps& p) {
    xaxis_.label = std::move(t);
    xaxis_.label_props = p;
}

void Axes::set_ylabel(std::string t, const LabelProps& p) {
    yaxis_.label = std::move(t);
    yaxis_.label_props = p;
}

// ---- transforms ----

QRectF Axes::box() const {
    double W = figure_ ? figure_->width_px() : 1000, H = figure_ ? figure_->height_px() : 700;
    // rect_ is in figure fractions measured from the bottom, while display y grows downwards: a
    // rect at (0.1, 0.2) of size 0.8 × 0.7 on 1000 × 700 px has its top at 70 px and measures 800
    // × 490.
    QRectF r(rect_.x() * W, (1 - rect_.y() - rect_.height()) * H, rect_.width() * W,
             rect_.height() * H);
    r.setWidth(std::max(r.width() - legend_room_, 0.0));
    // The aspect is height over width, and the box only ever shrinks to meet it, centred in the
    // freed direction. An 800 × 490 box becomes 800 × 400 for 0.5 and 490 × 490 for 1.
    if (box_aspect_ && *box_aspect_ > 0) {
        double want_h = r.width() * *box_aspect_;
        if (want_h <= r.height()) {
            r = QRectF(r.left(), r.center().y() - want_h / 2, r.width(), want_h);
        } else {
            double want_w = r.height() / *box_aspect_;
            r = QRectF(r.center().x() - want_w / 2, r.top(), want_w, r.height());
        }
    }
    return r;
}

Affine2D Axes::data_transform() const {
    const Interval xl = get_xlim(), yl = get_ylim();
    // On a log axis the transform maps exponents, not values, so whatever is passed to it must go
    // through scaled first, as to_display does.
    return Affine2D::box({scaled(xaxis_, xl.lo), scaled(xaxis_, xl.hi)},
                         {scaled(yaxis_, yl.lo), scaled(yaxis_, yl.hi)}, box());
}
Affine2D Axes::axes_transform() const {
    return Affine2D::box({0, 1}, {0, 1}, box());
}

QPointF Axes::to_display(double x, double y, Coords c) const {
    switch (c) {
        case Coords::Data:
            return data_transform().apply(scaled(xaxis_, x), scaled(yaxis_, y));
        case Coords::Axes:
            return axes_transform().apply(x, y);
        case Coords::Display:
            return {x, y};
        case Coords::Figure: {
            double W = figure_ ? figure_->width_px() : 1000;
            double H = figure_ ? figure_->height_px() : 700;
            // Figure fractions count from the bottom left, hence the flipped y.
            return {x * W, (1 - y) * H};
        }
        case Coords::XAxesYData:
            return {axes_transform().x(x), data_transform().y(scaled(yaxis_, y))};
        case Coords::XDataYAxes:
            return {data_transform().x(scaled(xaxis_, x)), axes_transform().y(y)};
    }
    return {};
}

std::optional<QPointF> Axes::to_data(QPointF display) const {
    Affine2D t = data_transform();
    // A zero scale cannot be inverted, so no data position exists.
    if (t.x.scale == 0 || t.y.scale == 0) return std::nullopt;
    const QPointF s = t.invert(display);
    // The inverse gives exponents on a log axis; unscaled turns them back into values, so an
    // exponent of 2 reads 100.
    return QPointF(unscaled(xaxis_, s.x()), unscaled(yaxis_, s.y()));
}

QPointF Axes::to_axes_fraction(QPointF display) const {
    return axes_transform().invert(display);
}

bool Axes::contains_display(QPointF d) const {
    return box().contains(d);
}

}  // namespace vx::fig
