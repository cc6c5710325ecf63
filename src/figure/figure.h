#pragma once
// The figure library of VORNELUX: Figure -> Axes -> Artists, drawn through one Renderer.
//
// Usage:
//     auto fig = std::make_shared<vx::fig::Figure>();          // 10 x 7 in at 100 dpi
//     auto ax = fig->add_subplot();                             // one axes filling the figure
//     auto line = ax->plot(x, y, {.color = "#2980b9", .linewidth = 2, .label = "Dados",
//                                 .picker = 8.0});
//     ax->fill_between(x, lo, hi, {.color = "#3498db", .alpha = 0.2});
//     ax->axhline(0.5, {.color = "gray", .linestyle = vx::fig::LineStyle::Dotted});
//     ax->text(0.02, 0.98, "R² = 0.99", {.coords = vx::fig::Coords::Axes,
//              .va = vx::fig::VAlign::Top, .family = vx::fig::FontFamily::Mono,
//              .bbox = vx::fig::BoxProps{.pad = 0.5, .edgecolor = "gray", .alpha = 0.88}});
//     ax->arrow(1, 2, 4, 6, {.arrowstyle = "-|>", .mutation_scale = 20, .color = "darkred"});
//     ax->set_title("Título", {.fontsize = 16, .pad = 10});
//     ax->set_xlabel("x"); ax->set_ylabel("y");
//     ax->grid(true, vx::fig::Which::Both, {.linestyle = vx::fig::LineStyle::Dashed,
//                                           .alpha = 0.5});
//     ax->legend({.loc = "best", .fontsize = 10});
//     fig->save_png("out.png", 300);    // tight box, figure face colour
//     fig->save_pdf("out.pdf");         // vector, text stays text
// Layouts: add_subplot(rows, cols, index), subplots(rows, cols, {...height_ratios, hspace,
// sharex}); first_axes() / last_axes(). Colours are texts everywhere ("red", "#e74c3c", "0.8").
// The canvas widget (ui/canvas/figure_canvas.h) shows a figure and delivers mouse events.
#include <QImage>
#include <QPainter>
#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "figure/axes.h"
#include "figure/color.h"
#include "figure/colormap.h"
#include "figure/events.h"
#include "figure/renderer.h"

namespace vx::fig {

// Margins of the subplot area and spacing between cells, as in the usual plotting stack:
// fractions of the figure for the margins, of the mean cell size for the spacing.
struct GridSpec {
    double left = 0.125, right = 0.9, bottom = 0.11, top = 0.88;
    double wspace = 0.2, hspace = 0.2;
    std::vector<double> width_ratios, height_ratios;  // empty: equal
    bool sharex = false, sharey = false;
};

class Figure {
  public:
    explicit Figure(double width_in = 10, double height_in = 7, double dpi = 100);
    ~Figure();
    Figure(const Figure&) = delete;
    Figure& operator=(const Figure&) = delete;

    double width_in() const { return width_in_; }
    double height_in() const { return height_in_; }
    void set_size_inches(double w, double h);
    double dpi() const { return dpi_; }
    void set_dpi(double d) { dpi_ = d; }
    double width_px() const { return width_in_ * dpi_; }
    double height_px() const { return height_in_ * dpi_; }
    const Color& facecolor() const { return face_; }
    void set_facecolor(const Color& c) { face_ = c; }
    GridSpec& subplot_params() { return params_; }

    // Axes; indices count from 1 along rows, as usual.
    AxesPtr add_axes(QRectF rect);  // left, bottom, width, height in figure fractions
    AxesPtr add_subplot(int rows = 1, int cols = 1, int index = 1);
    // Adds any axes kind (polar, 3-D) in the cell of a rows x cols grid.
    template <class A, class... Args>
    std::shared_ptr<A> add_subplot_as(int rows, int cols, int index, Args&&... args) {
        auto a = std::make_shared<A>(this, cell_rect(rows, cols, index, params_),
                                     std::forward<Args>(args)...);
        axes_.push_back(a);
        return a;
    }
    // A rows x cols grid of new axes, row by row from the top left.
    std::vector<AxesPtr> subplots(int rows, int cols, const GridSpec& g);
    std::vector<AxesPtr> subplots(int rows, int cols) { return subplots(rows, cols, params_); }
    const std::vector<AxesPtr>& axes() const { return axes_; }
    AxesPtr first_axes() const { return axes_.empty() ? nullptr : axes_.front(); }
    AxesPtr last_axes() const { return axes_.empty() ? nullptr : axes_.back(); }
    bool remove_axes(const Axes* a);
    // Removes every axes; handles held elsewhere stay valid but are detached.
    void clear();
    // The axes and what each holds now, to be put back by restore() after an action that was
    // abandoned half-way (cancelled): axes added since go, artists added since go, artists
    // removed since come back.
    struct Snapshot {
        std::vector<AxesPtr> axes;
        std::vector<std::vector<ArtistPtr>> artists;
    };
    Snapshot snapshot() const;
    void restore(const Snapshot& s);
    // Rectangle (figure fractions) of cell `index` of a grid.
    static QRectF cell_rect(int rows, int cols, int index, const GridSpec& g);
    static QRectF span_rect(int rows, int cols, int row0, int row1, int col0, int col1,
                            const GridSpec& g);

    // ---- drawing ----
    // Paint on a painter whose coordinates are display units (the caller scales for its device).
    void draw(QPainter& p, Target target, double device_scale = 1.0);
    // Render at a dpi (the figure's own when 0), full size, with the face colour.
    QImage render_image(double dpi = 0) const;
    // Union of everything drawn, in display units (for the tight box).
    QRectF ink_rect() const;
    // ---- export ----
    // Every export renders the whole file in memory first and then replaces the file at the
    // path in one step (vx::io::write_file_atomically): a failed export never leaves a broken
    // file where the previous one was. Formats are named by their extension, any case: "png",
    // "pdf", "svg", or any other raster format Qt writes ("tif", "tiff", "jpg", "bmp", …).
    struct SaveOptions {
        double dpi = 300;   // raster formats; vector ones keep the figure's own for raster parts
        bool tight = true;  // crop to the drawn content plus pad_inches
        double pad_inches = 0.1;
        std::optional<Color> facecolor;  // the figure's own when absent
    };
    // The format a path names: its extension in lower case, "png" when it has none.
    static QString format_of(const QString& path);
    static bool format_supported(const QString& format);
    // The bytes of the file. Throws vx::Error (Portuguese) for an unknown format or an image too
    // large for memory.
    QByteArray encode(const QString& format, const SaveOptions& options) const;
    // Encodes and writes atomically; the format follows the path unless given. Throws vx::Error
    // with the path and the cause ("Sem espaço no dispositivo: '…'").
    void write(const QString& path, const SaveOptions& options,
               const QString& format = QString()) const;

    // The same, reporting only success, for callers that show no message.
    bool save_image(const QString& path, double dpi = 300, bool tight = true,
                    std::optional<Color> facecolor = std::nullopt, double pad_inches = 0.1) const;
    bool save_png(const QString& path, double dpi = 300, bool tight = true) const {
        return save_image(path, dpi, tight);
    }
    bool save_pdf(const QString& path, bool tight = true, double pad_inches = 0.1) const;
    bool save_svg(const QString& path, bool tight = true, double pad_inches = 0.1) const;
    static bool svg_supported();
    // By extension: .pdf, .svg, anything else as a raster image at dpi.
    bool save(const QString& path, double dpi = 300, bool tight = true) const;

    // ---- events ----
    // The topmost axes whose box contains the position; null when none.
    AxesPtr axes_at(QPointF display) const;
    MouseEvent make_mouse_event(MouseEventType type, QPointF display, int button = 0,
                                bool dblclick = false, int modifiers = 0) const;
    // Pickable artists under a press, in every axes, topmost first.
    std::vector<PickEvent> pick(const MouseEvent& e) const;

    // Number of draws since creation (tests and the canvas use it).
    int draw_count() const { return draw_count_; }

  private:
    void draw_into(Renderer& r);
    QByteArray encode_raster(const QString& format, const SaveOptions& o) const;
    QByteArray encode_vector(bool pdf, const SaveOptions& o) const;

    double width_in_, height_in_, dpi_;
    Color face_{1, 1, 1, 1};
    GridSpec params_;
    std::vector<AxesPtr> axes_;
    int draw_count_ = 0;
    // The texts of its draws, laid out and shaped, for the next ones (const exports too).
    std::shared_ptr<TextCache> texts_ = std::make_shared<TextCache>();
};

using FigurePtr = std::shared_ptr<Figure>;

}  // namespace vx::fig
