#pragma once
// The legend of an axes: one entry per labelled artist, placed at one of eleven locations.
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "figure/artist.h"
#include "figure/color.h"

namespace vx::fig {

// Location names by code: 0 "best" ... 10 "center".
inline constexpr std::array<const char*, 11> LEGEND_LOCATIONS = {
    "best",        "upper right",  "upper left",   "lower left",   "lower right", "right",
    "center left", "center right", "lower center", "upper center", "center"};
// Code of a location name; nullopt for an unknown one.
std::optional<int> legend_loc_code(std::string_view name);

struct LegendProps {
    std::string loc = "best";  // a name of LEGEND_LOCATIONS (unknown names throw vx::Error)
    double fontsize = 10;
    bool frameon = true;
    bool shadow = false;
    std::string facecolor = "white";
    std::string edgecolor = "0.8";
    std::string labelcolor = "black";
    double framealpha = 0.8;
    double zorder = 5;
};

// How a legend's entries are set: in columns of `rows` entries each (filled top to bottom, then
// left to right), at a font size, inside the axes or beside them on the right.
struct LegendLayout {
    double fontsize = 10;  // points
    std::size_t rows = 0, cols = 1;
    std::vector<double> col_widths;  // widest text of each column (display units)
    QSizeF size;                     // the frame (display units)
    bool outside = false;
    std::size_t shown = 0;  // entries drawn, the first ones
    QString more;           // the last line when entries are left out: "… e mais N"
};

struct LegendEntry {
    std::weak_ptr<Artist> handle;  // may expire; the entry then draws no key
    std::string text;
};

class Legend : public Artist {
  public:
    Legend(std::vector<LegendEntry> entries, const LegendProps& p);
    ArtistKind kind() const override { return ArtistKind::Legend; }

    const std::vector<LegendEntry>& entries() const { return entries_; }
    std::vector<std::string> texts() const;
    void set_texts(const std::vector<std::string>& t);

    int loc_code() const { return loc_; }
    std::string loc() const { return LEGEND_LOCATIONS[std::size_t(loc_)]; }
    void set_loc(std::string_view name);
    double fontsize() const { return fontsize_; }
    void set_fontsize(double s) { fontsize_ = s; }
    bool frameon() const { return frameon_; }
    void set_frameon(bool f) { frameon_ = f; }
    bool shadow() const { return shadow_; }
    void set_shadow(bool s) { shadow_ = s; }
    const Color& facecolor() const { return face_; }
    void set_facecolor(const Color& c) { face_ = c; }
    const Color& edgecolor() const { return edge_; }
    void set_edgecolor(const Color& c) { edge_ = c; }
    const Color& labelcolor() const { return text_color_; }
    void set_labelcolor(const Color& c) { text_color_ = c; }
    double framealpha() const { return framealpha_; }
    void set_framealpha(double a) { framealpha_ = a; }

    void draw(Renderer& r) override;
    bool contains(QPointF display, double tolerance_px = 0) const override;
    // The width (display units) the legend takes beside an axes box: 0 when its entries fit in
    // the box in one column; else it is set outside the box on the right in as many columns as
    // the box's height needs, and the axes give up this width for it. The layout holds for
    // the next draw.
    double make_room(Renderer& r, const QRectF& box);
    // The layout of the last draw.
    const LegendLayout& layout() const { return layout_; }
    // Frame rectangle as last drawn (display units), and the code of the place used (for "best",
    // the place chosen; -1 beside the axes).
    QRectF drawn_rect() const { return drawn_; }
    int placed_code() const { return placed_; }

  private:
    LegendLayout arrange(Renderer& r, const QRectF& box) const;
    // The entries at a font size in columns no higher than height, and as many of them as
    // columns no wider than width hold.
    LegendLayout columns(Renderer& r, double fontsize, double height, double width) const;

    std::vector<LegendEntry> entries_;
    int loc_ = 0;
    double fontsize_;
    bool frameon_, shadow_;
    Color face_, edge_, text_color_;
    double framealpha_;
    QRectF drawn_;
    int placed_ = 1;
    LegendLayout layout_;
    bool planned_ = false;  // layout_ was set by make_room for the coming draw
};

}  // namespace vx::fig
