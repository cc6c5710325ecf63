// Text and its rounded frame.
#include "figure/text.h"

#include <QPainterPath>
#include <QTransform>

#include "figure/axes.h"

namespace vx::fig {

Text::Text(double x, double y, std::string text, const TextProps& p)
    : x_(x),
      y_(y),
      text_(std::move(text)),
      coords_(p.coords),
      ha_(p.ha),
      va_(p.va),
      rotation_(p.rotation),
      fontsize_(p.fontsize),
      family_(p.family),
      bold_(p.bold),
      color_(to_color(p.color)),
      linespacing_(p.linespacing),
      bbox_(p.bbox),
      multialign_(p.multialign) {
    zorder_ = p.zorder;
    alpha_ = p.alpha;
    clip_on_ = p.clip_on;
    label_ = p.label;
    if (bbox_) {
        // Reject bad colours now, where the caller can report them.
        to_color(bbox_->facecolor);
        to_color(bbox_->edgecolor);
    }
}

QPointF Text::anchor_display() const {
    Axes* ax = axes();
    if (!ax) return {};
    return ax->to_display(x_, y_, coords_);
}

// The extent is cleared before the early return, so a text that isn't drawn can't be hit by
// contains.
void Text::draw(Renderer& r) {
    extent_.clear();
    Axes* ax = axes();
    if (!visible_ || !ax) return;
    // Must run before the anchor, font and layout are worked out, so that what it changes on the
    // text shows in this same draw.
    if (placer_) placer_(*this);
    r.set_clip(clip_on_ ? std::optional<QRectF>(ax->box()) : std::nullopt);
    QPointF anchor = anchor_display();
    QFont font = r.font(fontsize_, family_, bold_);
    TextBlock block = r.layout_text(QString::fromStdString(text_), font, linespacing_);
    PlacedText placed = r.place_text(block, anchor, ha_, va_, rotation_);
    // Points are rotated about the origin first and then moved to the anchor. The angle is negated
    // because Qt turns clockwise on a y-down surface while rotation_ counts counter-clockwise.
    QTransform t;
    t.translate(anchor.x(), anchor.y());
    t.rotate(-rotation_);
    if (bbox_) {
        // The padding is a multiple of the font size: 0.5 at 10 points is 5 points, or 10 display
        // units at 144 dpi.
        double pad = r.pt(bbox_->pad * fontsize_);
        QRectF frame = placed.local.adjusted(-pad, -pad, pad, pad);
        QPainterPath path;
        if (bbox_->style == BoxStyle::Round) {
            double rad = std::min(pad, std::min(frame.width(), frame.height()) / 2);
            path.addRoundedRect(frame, rad, rad);
        } else {
            path.addRect(frame);
        }
        path = t.map(path);
        // The two opacities multiply, so 0.5 and 0.5 give 0.25; the text itself uses alpha_ alone.
        double a = bbox_->alpha * alpha_;
        Color face = to_color(bbox_->facecolor), edge = to_color(bbox_->edgecolor);
        QPen pen = bbox_->linewidth > 0 ? make_pen(r, edge.qcolor(a), bbox_->linewidth, {},
                                                   Qt::SquareCap, Qt::MiterJoin)
                                        : QPen(Qt::NoPen);
        r.draw_path(path, pen, QBrush(face.qcolor(a)));
        // With a frame, the hit area includes the padding.
        extent_ = t.map(QPolygonF(frame));
    } else {
        extent_ = placed.polygon;
    }
    // Painted after the frame, which would otherwise cover it.
    r.draw_text(block, placed, anchor, rotation_, color_.qcolor(alpha_), multialign_.value_or(ha_));
    r.set_clip(std::nullopt);
}

bool Text::contains(QPointF p, double tol) const {
    if (extent_.isEmpty()) return false;
    if (extent_.containsPoint(p, Qt::OddEvenFill)) return true;
    if (tol <= 0) return false;
    // The tolerance widens the upright bounding box, not the polygon, so around a rotated text the
    // empty corners of that box also count as hits.
    return extent_.boundingRect().adjusted(-tol, -tol, tol, tol).contains(p);
}

TextProps result_box_props(double fontsize, double pad, double alpha,
                           const std::string& edgecolor) {
    // Anchored by its top-left corner in axes coordinates. The edge colour is passed on as a
    // string and first converted in the Text constructor.
    TextProps t;
    t.coords = Coords::Axes;
    t.ha = HAlign::Left;
    t.va = VAlign::Top;
    t.family = FontFamily::Mono;
    t.fontsize = fontsize;
    BoxProps box;
    box.style = BoxStyle::Round;
    box.pad = pad;
    box.facecolor = "white";
    box.alpha = alpha;
    box.edgecolor = edgecolor;
    t.bbox = box;
    return t;
}

}  // namespace vx::fig
