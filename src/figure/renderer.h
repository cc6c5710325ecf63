#pragma once
// The one adapter between the figure and QPainter. It keeps the differences between the targets
// (screen with a device-pixel ratio, PNG at any dpi, vector PDF, SVG, and a measuring pass that
// paints nothing) in one place: artists paint in display units and sizes given in points, and the
// renderer turns them into device units.
#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QImage>
#include <QLineF>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRectF>
#include <QString>

#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

namespace vx::fig {

enum class Target { Screen, Image, Pdf, Svg, Measure };
enum class FontFamily { Sans, Mono };
enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Center, Baseline, Bottom };

HAlign parse_halign(std::string_view s);  // "left", "center", "right"
VAlign parse_valign(std::string_view s);  // "top", "center", "baseline", "bottom"

// A laid-out block of one or more lines of text, in display units, before rotation. The block's
// origin is its top-left corner.
struct TextBlock {
    QFont font;
    std::vector<QString> lines;
    std::vector<double> widths;     // advance width of each line
    std::vector<double> baselines;  // baseline of each line, measured from the top
    double width = 0, height = 0;
    double last_descent = 0;
};

// Where a text block ended up: the rectangle in the rotated frame and its polygon on the figure.
struct PlacedText {
    QRectF local;       // block rectangle relative to the anchor, before rotation
    QPolygonF polygon;  // the same rectangle on the figure, rotated (display units)
};

// The vertices a polyline needs to stay within tol (display units) of pts[0..n): Ramer–Douglas–
// Peucker on distances to segments, so turns, spikes and reversals are kept; both ends always.
std::vector<QPointF> simplify_polyline(const QPointF* pts, int n, double tol);
// A ninth of a pixel: simplified lines rasterise as the originals do.
constexpr double kSimplifyTolerance = 1.0 / 9.0;
// Solid polylines with more vertices than this are simplified before stroking.
constexpr int kSimplifyFrom = 128;
// Solid lines over an ascending x with at least this many points are painted by columns
// (Renderer::draw_dense_line) at any density: the stroker's cost grows with the crossings of a
// noisy line, the column painter's with the points and the pixels only.
constexpr std::size_t kColumnPainterFrom = 256;
// Shorter solid lines over an ascending x, from this many points, are column-painted too, with
// the square caps the stroker gave them: fifty overlaid recordings of a few hundred points each
// cost the stroker (and the raster engine's span filling) most of a redraw.
constexpr std::size_t kSquareCapPainterFrom = 16;

// Texts laid out, and shaped for raster targets, by font and line spacing. A renderer keeps them
// for its draw; a figure lends it its own, kept from draw to draw, since a redraw sets the same
// tick labels, legend and table again. Used from the thread that made it only.
class TextCache {
  public:
    TextCache();
    TextCache(const TextCache&) = delete;
    TextCache& operator=(const TextCache&) = delete;
    bool usable() const;  // on the thread that made it
    void clear();

  private:
    friend class Renderer;
    struct Line {  // one line shaped as the painter would
        QList<QGlyphRun> runs;
        double ascent = 0;  // of the runs' baseline below their origin
    };
    struct Set {
        QFont font;
        int dpi;  // logical, of the device measured on
        double linespacing;
        QFontMetricsF metrics;
        double lp_ascent, lp_descent;  // of "lp", the least a line reaches above and below
        std::unordered_map<QString, TextBlock> blocks;
        std::unordered_map<QString, Line> lines;
    };
    std::list<Set> sets_;
    std::size_t entries_ = 0;
    std::thread::id thread_;
};

class Renderer {
  public:
    // painter may be null for Target::Measure. dpi is the figure's dpi; device_scale is the number
    // of device pixels per display unit (devicePixelRatio on screen, export dpi / figure dpi for
    // PNG). The painter must already carry the scale that maps display units onto its device.
    Renderer(QPainter* painter, double dpi, double device_scale, Target target,
             TextCache* texts = nullptr);
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    Target target() const { return target_; }
    bool painting() const { return painter_ != nullptr; }
    bool vector() const { return target_ == Target::Pdf || target_ == Target::Svg; }
    QPainter* painter() { return painter_; }
    double dpi() const { return dpi_; }
    double device_scale() const { return device_scale_; }
    // points -> display units
    double pt(double points) const { return points * dpi_ / 72.0; }

    QFont font(double size_pt, FontFamily family = FontFamily::Sans, bool bold = false) const;
    QFontMetricsF metrics(const QFont& f) const;

    // Clip to a display rectangle, or stop clipping with nullopt.
    void set_clip(std::optional<QRectF> r);

    // Primitives; every one also records its extent for the tight bounding box.
    void fill_rect(const QRectF& r, const QColor& c);
    void draw_path(const QPainterPath& p, const QPen& pen, const QBrush& brush);
    // Solid lines of many points are drawn through simplify_polyline at kSimplifyTolerance.
    void draw_polyline(const QPointF* pts, int n, const QPen& pen);
    // A solid line over an ascending x (NaN points break it), of any number of points. On raster
    // targets it is painted column by column as the union of round-capped segments with round or
    // square caps at the ends of each run, which is what the stroker would give, at a fraction of
    // the cost.
    void draw_dense_line(const std::vector<QPointF>& pts, const QColor& color, double width_pt,
                         Qt::PenCapStyle cap = Qt::RoundCap);
    void draw_polygon(const QPolygonF& poly, const QPen& pen, const QBrush& brush);
    // Separate straight segments in one pen.
    void draw_lines(const std::vector<QLineF>& lines, const QPen& pen);
    // The same marker path (centred on the origin) at many positions.
    void draw_markers(const QPainterPath& marker, const std::vector<QPointF>& at, const QPen& pen,
                      const QBrush& brush);

    TextBlock layout_text(const QString& text, const QFont& font, double linespacing = 1.2) const;
    // Place a block at an anchor with alignment and a rotation in degrees (counter-clockwise,
    // about the anchor). Paint it when color is given.
    PlacedText place_text(const TextBlock& block, QPointF anchor, HAlign ha, VAlign va,
                          double rotation) const;
    void draw_text(const TextBlock& block, const PlacedText& placed, QPointF anchor,
                   double rotation, const QColor& color, HAlign multialign);
    // Lay out, place and paint a text in one go, its lines aligned as the block; returns where
    // it went.
    PlacedText draw_label(const std::string& text, const QFont& font, QPointF anchor, HAlign ha,
                          VAlign va, double rotation, const QColor& color);

    // Axis-aligned lines (frame, ticks, grid) land on whole device pixels on raster targets, so
    // a 1-pixel line covers one row instead of two half-grey ones. pen_width is in display units.
    QPointF snap(QPointF p, double pen_width) const;
    void draw_snapped_segment(QPointF a, QPointF b, const QPen& pen);

    // Union of everything drawn so far (display units), excluding the figure background.
    QRectF ink() const { return ink_; }
    void add_ink(const QRectF& r);

  private:
    int device_dpi() const;  // logical, of the device painted or measured on

    QPainter* painter_;
    double dpi_, device_scale_;
    Target target_;
    std::optional<QRectF> clip_;
    QRectF ink_;
    QImage metrics_device_;  // gives fonts a device when nothing is painted
    TextCache own_texts_;
    TextCache* texts_;          // the figure's, or own_texts_
    std::vector<float> lines_;  // the column painter's envelopes, kept from line to line
};

// QPen for a width in points and a dash pattern in multiples of the width.
QPen make_pen(const Renderer& r, const QColor& color, double width_pt,
              const std::vector<double>& dashes = {}, Qt::PenCapStyle cap = Qt::SquareCap,
              Qt::PenJoinStyle join = Qt::RoundJoin);

}  // namespace vx::fig
