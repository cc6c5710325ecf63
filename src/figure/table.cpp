// Tables of texts laid in the middle of an axes.
#include "figure/table.h"

#include <algorithm>
#include <stdexcept>

#include "figure/axes.h"

namespace vx::fig {

Table::Table(const std::vector<std::vector<std::string>>& cells,
             const std::vector<std::string>& col_labels, const TableProps& p)
    : fontsize_(p.fontsize), yscale_(p.row_scale) {
    zorder_ = p.zorder;
    clip_on_ = false;
    ncols_ = int(col_labels.size());
    for (const auto& row : cells) ncols_ = std::max(ncols_, int(row.size()));
    auto make_row = [&](const std::vector<std::string>& texts) {
        std::vector<TableCell> row(static_cast<std::size_t>(ncols_));
        for (std::size_t c = 0; c < row.size(); ++c) {
            if (c < texts.size()) row[c].text = texts[c];
            row[c].align = p.cell_align;
        }
        return row;
    };
    header_ = !col_labels.empty();
    if (header_) cells_.push_back(make_row(col_labels));
    for (const auto& row : cells) cells_.push_back(make_row(row));
}

TableCell& Table::cell(int row, int col) {
    if (row < 0 || row >= rows() || col < 0 || col >= ncols_)
        throw std::out_of_range("table cell out of range");
    return cells_[std::size_t(row)][std::size_t(col)];
}

const TableCell& Table::cell(int row, int col) const {
    return const_cast<Table*>(this)->cell(row, col);
}

void Table::draw(Renderer& r) {
    drawn_ = QRectF();
    Axes* ax = axes();
    if (!visible_ || !ax || cells_.empty() || ncols_ == 0) return;
    QRectF box = ax->box();
    double fs_px = r.pt(fontsize_);
    // Rows 1.2 font sizes high before scaling, as journal tables usually are.
    double row_h = 1.2 * fs_px * yscale_;
    std::vector<double> widths(std::size_t(ncols_), box.width() / ncols_);
    if (auto_width_) {
        for (int c = 0; c < ncols_; ++c) {
            double w = 0;
            for (const auto& row : cells_) {
                const TableCell& cell = row[std::size_t(c)];
                QFont f = r.font(fontsize_, FontFamily::Sans, cell.bold);
                TextBlock b = r.layout_text(QString::fromStdString(cell.text), f);
                w = std::max(w, b.width);
                row_h = std::max(row_h, (b.height + 0.2 * fs_px) * yscale_);
            }
            widths[std::size_t(c)] = (w + 0.9 * fs_px) * xscale_;
        }
    } else {
        for (int c = 0; c < ncols_; ++c) {
            double f = c < int(widths_.size()) ? widths_[std::size_t(c)] : 1.0 / ncols_;
            widths[std::size_t(c)] = f * box.width() * xscale_;
        }
    }
    double total_w = 0;
    for (double w : widths) total_w += w;
    double total_h = row_h * double(cells_.size());
    QPointF origin(box.center().x() - total_w / 2, box.center().y() - total_h / 2);
    drawn_ = QRectF(origin, QSizeF(total_w, total_h));
    double y = origin.y();
    for (auto& row : cells_) {
        double x = origin.x();
        for (int c = 0; c < ncols_; ++c) {
            TableCell& cell = row[std::size_t(c)];
            QRectF rect(x, y, widths[std::size_t(c)], row_h);
            cell.drawn = rect;
            QPen pen =
                make_pen(r, cell.edgecolor.qcolor(alpha_), 1.0, {}, Qt::SquareCap, Qt::MiterJoin);
            r.draw_polygon(QPolygonF(rect), pen, QBrush(cell.facecolor.qcolor(alpha_)));
            if (!cell.text.empty()) {
                QFont f = r.font(fontsize_, FontFamily::Sans, cell.bold);
                TextBlock b = r.layout_text(QString::fromStdString(cell.text), f);
                double pad = 0.45 * fs_px;
                QPointF anchor(cell.align == HAlign::Left    ? rect.left() + pad
                               : cell.align == HAlign::Right ? rect.right() - pad
                                                             : rect.center().x(),
                               rect.center().y());
                PlacedText pl = r.place_text(b, anchor, cell.align, VAlign::Center, 0);
                r.draw_text(b, pl, anchor, 0, cell.textcolor.qcolor(alpha_), cell.align);
            }
            x += widths[std::size_t(c)];
        }
        y += row_h;
    }
}

bool Table::contains(QPointF p, double tol) const {
    return drawn_.adjusted(-tol, -tol, tol, tol).contains(p);
}

}  // namespace vx::fig
