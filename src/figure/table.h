#pragma once
// A table of texts inside an axes; row 0 holds the column labels when there are any.
#include <QRectF>

#include <string>
#include <vector>

#include "figure/artist.h"
#include "figure/color.h"
#include "figure/renderer.h"

namespace vx::fig {

struct TableCell {
    std::string text;
    Color facecolor{1, 1, 1, 1};
    Color edgecolor{0, 0, 0, 1};
    Color textcolor{0, 0, 0, 1};
    bool bold = false;
    HAlign align = HAlign::Center;
    QRectF drawn;  // last drawn rectangle (display units)
};

struct TableProps {
    HAlign cell_align = HAlign::Center;
    double fontsize = 10;
    double row_scale = 1.0;  // multiplies every row's height
    double zorder = 3;
};

class Table : public Artist {
  public:
    Table(const std::vector<std::vector<std::string>>& cells,
          const std::vector<std::string>& col_labels, const TableProps& p);
    ArtistKind kind() const override { return ArtistKind::Table; }

    int rows() const { return int(cells_.size()); }  // including the label row
    int cols() const { return ncols_; }
    bool has_header() const { return header_; }
    // Throws std::out_of_range outside the table.
    TableCell& cell(int row, int col);
    const TableCell& cell(int row, int col) const;

    double fontsize() const { return fontsize_; }
    void set_fontsize(double s) { fontsize_ = s; }
    // Scale column widths and row heights.
    void scale(double xs, double ys) { xscale_ *= xs, yscale_ *= ys; }
    // Fit every column to its widest text (on by default).
    void set_auto_column_width(bool on) { auto_width_ = on; }
    // Column widths as fractions of the axes width; used when automatic widths are off.
    void set_column_widths(std::vector<double> w) { widths_ = std::move(w); }

    void draw(Renderer& r) override;
    bool contains(QPointF display, double tolerance_px = 0) const override;
    QRectF drawn_rect() const { return drawn_; }

  private:
    std::vector<std::vector<TableCell>> cells_;
    int ncols_ = 0;
    bool header_ = false;
    double fontsize_, xscale_ = 1, yscale_ = 1;
    bool auto_width_ = true;
    std::vector<double> widths_;
    QRectF drawn_;
};

}  // namespace vx::fig
