// The figure: layout of axes, drawing on any target, export, and event helpers.
#include "figure/figure.h"

#include "figure/png_writer.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QPageSize>
#include <QPdfWriter>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>

#include <fmt/format.h>

#include "base/atomic_file.h"
#include "base/error.h"

#ifdef VX_HAVE_SVG
#include <QSvgGenerator>
#endif

namespace vx::fig {

Figure::Figure(double width_in, double height_in, double dpi)
    : width_in_(width_in), height_in_(height_in), dpi_(dpi) {}

// Handles held elsewhere can keep an axes alive after the figure is gone, so each link back to
// this figure is cut first.
Figure::~Figure() {
    for (auto& a : axes_) a->detach_figure();
}

// Sizes below 0.01 inch, zero and negatives included, are raised to 0.01, because exports divide
// by the resulting width and height.
void Figure::set_size_inches(double w, double h) {
    width_in_ = std::max(w, 0.01);
    height_in_ = std::max(h, 0.01);
}

AxesPtr Figure::add_axes(QRectF rect) {
    auto a = std::make_shared<Axes>(this, rect);
    axes_.push_back(a);
    return a;
}

// The rectangle is computed here from the current params_, so margins and spacing have to be set
// through subplot_params() before the call.
AxesPtr Figure::add_subplot(int rows, int cols, int index) {
    return add_axes(cell_rect(rows, cols, index, params_));
}

namespace {
// Sizes of cells along one direction and their starts, in figure fractions from lo.
std::vector<std::pair<double, double>> cells_1d(int n, double lo, double hi, double space,
                                                std::vector<double> ratios) {
    // A ratio list whose length is not n, the empty one included, is replaced by equal shares.
    if (int(ratios.size()) != n) ratios.assign(std::size_t(n), 1.0);
    double total = hi - lo;
    // Solves for the mean cell size so that n cells and n - 1 gaps fill the span exactly. With the
    // default margins and two columns, 0.775 / 2.2 gives cells of about 0.352 and a gap of about
    // 0.070, so they start at 0.125 and 0.548 and the second ends at 0.9.
    double cell = total / (n + space * (n - 1));
    double sep = space * cell;
    double sum = std::accumulate(ratios.begin(), ratios.end(), 0.0);
    std::vector<std::pair<double, double>> out;
    double pos = lo;
    for (int i = 0; i < n; ++i) {
        // Dividing by the sum makes only the proportions count, so 3:1 and 6:2 give the same
        // layout. The sizes still add up to cell * n, which keeps the last cell ending at hi.
        double size = cell * n * ratios[std::size_t(i)] / sum;
        out.emplace_back(pos, size);
        pos += size + sep;
    }
    return out;
}
}  // namespace

// Returns left, bottom, width and height in figure fractions with y growing upwards, so y() of the
// result is the lower edge. Rows are laid out downwards from zero and subtracted from g.top. With
// the defaults and two rows, row 0 spans 0.53 to 0.88 and row 1 spans 0.11 to 0.46.
QRectF Figure::span_rect(int rows, int cols, int row0, int row1, int col0, int col1,
                         const GridSpec& g) {
    rows = std::max(rows, 1), cols = std::max(cols, 1);
    auto xs = cells_1d(cols, g.left, g.right, g.wspace, g.width_ratios);
    // rows count from the top
    auto ys = cells_1d(rows, 0, g.top - g.bottom, g.hspace, g.height_ratios);
    // The first index is clamped before it serves as the lower limit of the second. A reversed
    // range thus shrinks to one cell: in three rows, row0 = 2 and row1 = 0 both become 2.
    row0 = std::clamp(row0, 0, rows - 1), row1 = std::clamp(row1, row0, rows - 1);
    col0 = std::clamp(col0, 0, cols - 1), col1 = std::clamp(col1, col0, cols - 1);
    double left = xs[std::size_t(col0)].first;
    double right = xs[std::size_t(col1)].first + xs[std::size_t(col1)].second;
    double top = g.top - ys[std::size_t(row0)].first;
    double bottom = g.top - (ys[std::size_t(row1)].first + ys[std::size_t(row1)].second);
    return {left, bottom, right - left, top - bottom};
}

QRectF Figure::cell_rect(int rows, int cols, int index, const GridSpec& g) {
    rows = std::max(rows, 1), cols = std::max(cols, 1);
    // Indices outside the grid go to its first or last cell. In a 2 x 3 grid index 5 becomes i =
    // 4, which is row 1, column 1 counted from zero, and index 9 is treated as 6.
    int i = std::clamp(index, 1, rows * cols) - 1;
    return span_rect(rows, cols, i / cols, i / cols, i % cols, i % cols, g);
}

std::vector<AxesPtr> Figure::subplots(int rows, int cols, const GridSpec& g) {
    std::vector<AxesPtr> out;
    rows = std::max(rows, 1), cols = std::max(cols, 1);
    for (int i = 1; i <= rows * cols; ++i) {
        auto a = add_axes(cell_rect(rows, cols, i, g));
        out.push_back(a);
    }
    for (int i = 0; i < rows * cols; ++i) {
        int r = i / cols, c = i % cols;
        // Each later axes is linked to the first one, not to its neighbour, so out[0] is the
        // common partner for the whole grid.
        if (g.sharex && i > 0) out[std::size_t(i)]->share_x(*out[0]);
        if (g.sharey && i > 0) out[std::size_t(i)]->share_y(*out[0]);
        // Shared axes show their tick labels once: bottom row for x, first column for y.
        if (g.sharex && r < rows - 1) out[std::size_t(i)]->set_ticklabels_visible(Which::X, false);
        if (g.sharey && c > 0) out[std::size_t(i)]->set_ticklabels_visible(Which::Y, false);
    }
    return out;
}

bool Figure::remove_axes(const Axes* a) {
    auto it =
        std::find_if(axes_.begin(), axes_.end(), [a](const AxesPtr& p) { return p.get() == a; });
    // The search compares addresses. Detaching has to come before erase(), which invalidates the
    // iterator and may drop the last reference to the axes.
    if (it == axes_.end()) return false;
    (*it)->detach_figure();
    axes_.erase(it);
    return true;
}

void Figure::clear() {
    for (auto& a : axes_) a->detach_figure();
    axes_.clear();
}

// Saves membership only: artists[i] belongs to axes[i], and changes to an artist's own properties
// are not recorded. The shared pointers keep removed axes and artists alive as long as the
// snapshot exists.
Figure::Snapshot Figure::snapshot() const {
    Snapshot s;
    s.axes = axes_;
    for (const auto& a : axes_) s.artists.push_back(a->artists());
    return s;
}

void Figure::restore(const Snapshot& s) {
    // Axes missing from the snapshot are detached while axes_ still lists them; the assignment
    // that follows would lose track of them.
    for (auto& a : axes_)
        if (std::find(s.axes.begin(), s.axes.end(), a) == s.axes.end()) a->detach_figure();
    axes_ = s.axes;
    for (size_t i = 0; i < axes_.size(); ++i) {
        Axes& ax = *axes_[i];
        // An axes removed since the snapshot was detached then, so its pointer to the figure has
        // to be set again.
        ax.figure_ = this;
        const std::vector<ArtistPtr>& keep = s.artists[i];
        // This must be a copy, because remove_artist() changes the axes' own list while the loop
        // runs.
        const std::vector<ArtistPtr> now = ax.artists();
        for (const auto& a : now)
            if (std::find(keep.begin(), keep.end(), a) == keep.end()) ax.remove_artist(a.get());
        for (const auto& a : keep)
            if (a->axes() != &ax) ax.attach(a);
    }
}

// ---- drawing ----

void Figure::draw_into(Renderer& r) {
    // Measuring passes count as well, so a tight export adds two: one for ink_rect() and one for
    // the output.
    ++draw_count_;
    for (auto& a : axes_) a->draw(r);
}

void Figure::draw(QPainter& p, Target target, double device_scale) {
    p.fillRect(QRectF(0, 0, width_px(), height_px()), face_.qcolor());
    Renderer r(&p, dpi_, device_scale, target, texts_.get());
    draw_into(r);
}

QImage Figure::render_image(double dpi) const {
    if (dpi <= 0) dpi = dpi_;
    // The painter keeps working in display units and the scale does the conversion. A 10 x 7 inch
    // figure at 100 dpi, rendered at 300, has s = 3 and gives 3000 x 2100 pixels.
    double s = dpi / dpi_;
    QImage img(int(std::lround(width_px() * s)), int(std::lround(height_px() * s)),
               QImage::Format_ARGB32_Premultiplied);
    // QImage stores resolution per metre and an inch is 0.0254 m, so 300 dpi becomes 11811.
    img.setDotsPerMeterX(int(std::lround(dpi / 0.0254)));
    img.setDotsPerMeterY(int(std::lround(dpi / 0.0254)));
    img.fill(face_.qcolor());
    QPainter p(&img);
    p.scale(s, s);
    const_cast<Figure*>(this)->draw(p, Target::Image, s);
    return img;
}

// Runs a complete drawing pass on a Renderer without a painter, which collects extents such as
// those Image::draw() passes to add_ink(). The face fill is not part of draw_into(), so the
// background does not count as ink.
QRectF Figure::ink_rect() const {
    Renderer r(nullptr, dpi_, 1.0, Target::Measure, texts_.get());
    const_cast<Figure*>(this)->draw_into(r);
    return r.ink();
}

namespace {
// Works in display units at the figure's own dpi: a pad of 0.1 inch at 100 dpi adds 10 units on
// each side. The result is not limited to the figure and its corner may be negative, so callers
// shift by -topLeft(). A figure without ink falls back to its full size.
QRectF output_rect(const Figure& f, bool tight, double pad_inches) {
    QRectF full(0, 0, f.width_px(), f.height_px());
    if (!tight) return full;
    QRectF ink = f.ink_rect();
    if (ink.isNull() || ink.isEmpty()) return full;
    double pad = pad_inches * f.dpi();
    return ink.adjusted(-pad, -pad, pad, pad);
}
}  // namespace

// Only the part after the last dot counts: "plot.v2.PDF" gives "pdf", while "plot.v2" gives "v2".
QString Figure::format_of(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix.isEmpty() ? QStringLiteral("png") : suffix;
}

bool Figure::format_supported(const QString& format) {
    const QString f = format.toLower();
    if (f == "png" || f == "pdf") return true;
    if (f == "svg") return svg_supported();
    // Other formats depend on the image plugins Qt finds at run time, so the answer can differ
    // between installations.
    return QImageWriter::supportedImageFormats().contains(f.toLatin1());
}

QByteArray Figure::encode_raster(const QString& format, const SaveOptions& o) const {
    const double dpi = o.dpi > 0 ? o.dpi : dpi_;
    const double s = dpi / dpi_;
    const QRectF out = output_rect(*this, o.tight, o.pad_inches);
    // A tight box takes every pixel the ink touches; the whole figure is its size at the dpi,
    // to the nearest pixel (8.5 cm at 600 dpi: 2008 pixels, 6 cm: 1417).
    const double wd = o.tight ? std::ceil(out.width() * s) : std::round(out.width() * s);
    const double hd = o.tight ? std::ceil(out.height() * s) : std::round(out.height() * s);
    // QImage's own limit; beyond it (or when memory runs out) the image comes back null.
    if (!(wd * hd < 2.0e9 / 4))
        throw Error(fmt::format("Imagem grande demais: {:.0f} × {:.0f} pixels.", wd, hd));
    // The limit test above also rejects NaN, since its comparison is then false. A side that
    // rounds to zero is raised to one pixel.
    const int w = std::max(1, int(wd)), h = std::max(1, int(hd));
    const Color face = o.facecolor.value_or(face_);
    // The face colour decides whether the picture needs an alpha channel; a translucent face keeps
    // one so that its transparency reaches the file.
    const bool opaque = face.a >= 1.0;
    QImage img(w, h, opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    if (img.isNull())
        throw Error(fmt::format("Memória insuficiente para uma imagem de {} × {} pixels.", w, h));
    img.setDotsPerMeterX(int(std::lround(dpi / 0.0254)));
    img.setDotsPerMeterY(int(std::lround(dpi / 0.0254)));
    img.fill(face.qcolor());
    {
        // The inner block ends the painter before the image is encoded.
        QPainter p(&img);
        p.scale(s, s);
        // Coming after the scale, this shift is in display units and brings the corner of the
        // output box to pixel (0, 0). A box starting at (-10, 20) shifts the drawing by (10, -20).
        p.translate(-out.topLeft());
        Renderer r(&p, dpi_, s, Target::Image, texts_.get());
        const_cast<Figure*>(this)->draw_into(r);
    }
    if (format == "png") return encode_png(img, dpi);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format.toLatin1());
    if (!writer.write(img))
        throw Error(fmt::format("Falha ao gerar a imagem {}: {}", format.toStdString(),
                                writer.errorString().toStdString()));
    return bytes;
}

// Page geometry follows dpi_ alone and o.dpi is not read. The face is painted over the output box,
// so the padding around the ink is coloured too.
QByteArray Figure::encode_vector(bool pdf, const SaveOptions& o) const {
    const QRectF out = output_rect(*this, o.tight, o.pad_inches);
    const QColor face = o.facecolor.value_or(face_).qcolor();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPainter p;
    if (pdf) {
        QPdfWriter writer(&buffer);
        writer.setCreator(QStringLiteral("VORNELUX"));
        writer.setResolution(int(std::lround(dpi_)));
        // Points are 1/72 inch, so 1000 display units at 100 dpi make a page 720 points wide.
        QSizeF size_pt(out.width() * 72.0 / dpi_, out.height() * 72.0 / dpi_);
        writer.setPageSize(QPageSize(size_pt, QPageSize::Point));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        if (!p.begin(&writer)) throw Error("Falha ao gerar o PDF.");
        // The painter's device units are display units at this resolution.
        p.scale(writer.width() / out.width(), writer.height() / out.height());
        p.translate(-out.topLeft());
        p.fillRect(out, face);
        Renderer r(&p, dpi_, 1.0, Target::Pdf, texts_.get());
        const_cast<Figure*>(this)->draw_into(r);
        // Ending the painter makes the writer finish the document, so bytes is complete only after
        // this call.
        if (!p.end()) throw Error("Falha ao gerar o PDF.");
        return bytes;
    }
#ifdef VX_HAVE_SVG
    QSvgGenerator gen;
    gen.setOutputDevice(&buffer);
    gen.setResolution(int(std::lround(dpi_)));
    // The pixel size has to be whole and is rounded up, while the view box keeps the exact size: a
    // width of 812.3 gives 813 and 812.3.
    gen.setSize(QSize(int(std::ceil(out.width())), int(std::ceil(out.height()))));
    gen.setViewBox(QRectF(0, 0, out.width(), out.height()));
    gen.setTitle(QStringLiteral("VORNELUX"));
    if (!p.begin(&gen)) throw Error("Falha ao gerar o SVG.");
    p.translate(-out.topLeft());
    p.fillRect(out, face);
    Renderer r(&p, dpi_, 1.0, Target::Svg, texts_.get());
    const_cast<Figure*>(this)->draw_into(r);
    if (!p.end()) throw Error("Falha ao gerar o SVG.");
    return bytes;
#else
    // encode() already refuses "svg" in such a build through format_supported(); this line keeps
    // the function from ending without a result.
    throw Error("Exportação SVG indisponível nesta instalação.");
#endif
}

QByteArray Figure::encode(const QString& format, const SaveOptions& options) const {
    // Lowering the case once here lets the comparisons below and in encode_raster() use plain
    // lower-case names.
    const QString f = format.toLower();
    if (!format_supported(f))
        throw Error(fmt::format("Formato de arquivo não suportado: \".{}\".", f.toStdString()));
    if (f == "pdf" || f == "svg") return encode_vector(f == "pdf", options);
    return encode_raster(f, options);
}

void Figure::write(const QString& path, const SaveOptions& options, const QString& format) const {
    const QByteArray bytes = encode(format.isEmpty() ? format_of(path) : format, options);
    io::write_file_atomically(QFile::encodeName(path).toStdString(),
                              std::string_view(bytes.constData(), size_t(bytes.size())));
}

namespace {
// Turns anything derived from std::exception into false, and the message is lost. Callers that
// need the cause use write() directly.
bool _reported(const std::function<void()>& save) {
    try {
        save();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}
}  // namespace

bool Figure::save_image(const QString& path, double dpi, bool tight, std::optional<Color> facecolor,
                        double pad_inches) const {
    const QString f = format_of(path);
    if (f == "pdf" || f == "svg") return false;  // raster formats only
    // The braces fill SaveOptions by position, here and in the other save functions, so reordering
    // its fields would change their meaning.
    return _reported([&] { write(path, {dpi, tight, pad_inches, facecolor}, f); });
}

bool Figure::save_pdf(const QString& path, bool tight, double pad_inches) const {
    return _reported([&] { write(path, {dpi_, tight, pad_inches, std::nullopt}, "pdf"); });
}

bool Figure::svg_supported() {
#ifdef VX_HAVE_SVG
    return true;
#else
    return false;
#endif
}

bool Figure::save_svg(const QString& path, bool tight, double pad_inches) const {
    // Without SVG support the short circuit returns false before anything is encoded.
    return svg_supported() && _reported([&] {
               write(path, {dpi_, tight, pad_inches, std::nullopt}, "svg");
           });
}

bool Figure::save(const QString& path, double dpi, bool tight) const {
    // No format is passed, so write() takes it from the path; unlike save_image(), this accepts
    // pdf and svg.
    return _reported([&] { write(path, {dpi, tight, 0.1, std::nullopt}); });
}

// ---- events ----

AxesPtr Figure::axes_at(QPointF display) const {
    // draw_into() paints from front to back of the list, so the last axes lies on top and the
    // search runs in reverse.
    for (auto it = axes_.rbegin(); it != axes_.rend(); ++it)
        if ((*it)->contains_display(display)) return *it;
    return nullptr;
}

MouseEvent Figure::make_mouse_event(MouseEventType type, QPointF display, int button, bool dblclick,
                                    int modifiers) const {
    MouseEvent e;
    e.type = type;
    e.x = display.x();
    e.y = display.y();
    e.button = button;
    e.dblclick = dblclick;
    e.modifiers = modifiers;
    e.inaxes = axes_at(display);
    if (e.inaxes) {
        // xdata and ydata stay empty when the pointer is outside every axes or the position has no
        // data coordinates, so handlers must test them.
        if (auto d = e.inaxes->to_data(display)) {
            e.xdata = d->x();
            e.ydata = d->y();
        }
    }
    return e;
}

std::vector<PickEvent> Figure::pick(const MouseEvent& e) const {
    std::vector<PickEvent> out;
    // Goes through every axes, not just e.inaxes, in the same reverse order as axes_at(). Each
    // result carries its own copy of the event.
    for (auto it = axes_.rbegin(); it != axes_.rend(); ++it)
        for (auto& a : (*it)->pick(e.pos())) out.push_back({a, e});
    return out;
}

}  // namespace vx::fig
