#pragma once
// Text placed in data or axes-fraction coordinates, optionally inside a rounded box.
#include <QPolygonF>

#include <functional>
#include <optional>
#include <string>

#include "figure/artist.h"
#include "figure/color.h"
#include "figure/renderer.h"

namespace vx::fig {

enum class BoxStyle { Square, Round };

// The frame around a text. pad is in multiples of the font size; alpha applies to fill and
// outline alike.
struct BoxProps {
    BoxStyle style = BoxStyle::Round;
    double pad = 0.3;
    std::string facecolor = "white";
    std::string edgecolor = "black";
    double linewidth = 1.0;  // points; 0 draws no outline
    double alpha = 1.0;
};

struct TextProps {
    Coords coords = Coords::Data;
    HAlign ha = HAlign::Left;
    VAlign va = VAlign::Baseline;
    double rotation = 0;  // degrees, counter-clockwise
    double fontsize = 10;
    FontFamily family = FontFamily::Sans;
    bool bold = false;
    std::string color = "black";
    double linespacing = 1.2;
    double zorder = 3;
    double alpha = 1;
    std::optional<BoxProps> bbox;
    bool clip_on = false;
    std::string label;  // texts rarely carry one; "_" prefix by default in legends anyway
    // How the lines of a block align with each other; as the anchor (ha) when absent.
    std::optional<HAlign> multialign;
};

// A result box: monospace text hung by its top-left corner at an axes fraction, in a rounded
// white frame of the given pad, opacity and outline colour.
TextProps result_box_props(double fontsize, double pad, double alpha, const std::string& edgecolor);

class Text : public Artist {
  public:
    Text(double x, double y, std::string text, const TextProps& p);
    ArtistKind kind() const override { return ArtistKind::Text; }

    const std::string& text() const { return text_; }
    void set_text(std::string t) { text_ = std::move(t); }
    double x() const { return x_; }
    double y() const { return y_; }
    void set_position(double x, double y) { x_ = x, y_ = y; }
    Coords coords() const { return coords_; }
    void set_coords(Coords c) { coords_ = c; }
    double fontsize() const { return fontsize_; }
    void set_fontsize(double s) { fontsize_ = s; }
    double rotation() const { return rotation_; }
    void set_rotation(double deg) { rotation_ = deg; }
    const Color& color() const { return color_; }
    void set_color(const Color& c) { color_ = c; }
    bool bold() const { return bold_; }
    void set_bold(bool b) { bold_ = b; }
    FontFamily family() const { return family_; }
    void set_family(FontFamily f) { family_ = f; }
    HAlign ha() const { return ha_; }
    VAlign va() const { return va_; }
    void set_alignment(HAlign h, VAlign v) { ha_ = h, va_ = v; }
    std::optional<HAlign> multialign() const { return multialign_; }
    void set_multialign(std::optional<HAlign> m) { multialign_ = m; }
    double linespacing() const { return linespacing_; }
    void set_linespacing(double s) { linespacing_ = s; }

    // The frame; set_bbox(nullopt) removes it. Colours are parsed when drawing.
    const std::optional<BoxProps>& bbox() const { return bbox_; }
    void set_bbox(std::optional<BoxProps> b) { bbox_ = std::move(b); }

    // Called at the start of every draw, before the text is laid out, so that its owner may move
    // or resize it for the axes' current size and scales (a result box that must stay clear of
    // the data after a resize or a switch to a log axis). Empty: the text stays where it is put.
    using Placer = std::function<void(Text&)>;
    void set_placer(Placer p) { placer_ = std::move(p); }
    bool has_placer() const { return bool(placer_); }

    void draw(Renderer& r) override;
    // Inside the drawn text or its frame (as last drawn).
    bool contains(QPointF display, double tolerance_px = 0) const override;
    // Polygon of the text with its frame as last drawn (display units); empty before drawing.
    const QPolygonF& drawn_extent() const { return extent_; }

    // Anchor position on the figure for the current transforms (display units).
    QPointF anchor_display() const;

  private:
    double x_, y_;
    std::string text_;
    Coords coords_;
    HAlign ha_;
    VAlign va_;
    double rotation_, fontsize_;
    FontFamily family_;
    bool bold_;
    Color color_;
    double linespacing_;
    std::optional<BoxProps> bbox_;
    std::optional<HAlign> multialign_;
    QPolygonF extent_;
    Placer placer_;
};

}  // namespace vx::fig
