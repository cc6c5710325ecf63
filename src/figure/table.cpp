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
    const QFont fonts[2] = {r.font(fontsize_, FontFamily::Sans, false),
                            r.font(fontsize_, FontFamily::Sans, true)};
    // Each cell's text laid out once for measuring and painting.
    std::vector<std::vector<TextBlock>> blocks(cells_.size());
    for (std::size_t i = 0; i < cells_.size(); ++i)
        for (const TableCell& cell : cells_[i])
            blocks[i].push_back(r.layout_text(QString::fromStdString(cell.text), fonts[cell.bold]));
    // Rows 1.2 font sizes high before scaling, as journal tables usually are.
    double row_h = 1.2 * fs_px * yscale_;
    std::vector<double> widths(std::size_t(ncols_), box.width() / ncols_);
    if (auto_width_) {
        for (std::size_t c = 0; c < std::size_t(ncols_); ++c) {
            double w = 0;
            for (const auto& row : blocks) {
                w = std::max(w, row[c].width);
                row_h = std::max(row_h, (row[c].height + 0.2 * fs_px) * yscale_);
            }
            widths[c] = (w + 0.9 * fs_px) * xscale_;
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
    std::vector<double> left(widths.size() + 1, origin.x());
    for (std::size_t c = 0; c < widths.size(); ++c) left[c + 1] = left[c] + widths[c];
    const auto top = [&](std::size_t i) { return origin.y() + row_h * double(i); };
    for (std::size_t i = 0; i < cells_.size(); ++i)
        for (std::size_t c = 0; c < widths.size(); ++c)
            cells_[i][c].drawn = QRectF(QPointF(left[c], top(i)), QPointF(left[c + 1], top(i + 1)));

    // The faces, a run of cells of one colour in a row at a time; then the cells' outlines,
    // each edge two cells share drawn once, in runs of one colour along each grid line; then
    // the texts. The picture is that of each cell filled and outlined in turn (a cell's face
    // never reaches over its neighbour's outline), at a fraction of the painter calls.
    for (std::size_t i = 0; i < cells_.size(); ++i) {
        const auto& row = cells_[i];
        for (std::size_t c = 0, e = 0; c < row.size(); c = e) {
            const QColor face = row[c].facecolor.qcolor(alpha_);
            for (e = c + 1; e < row.size() && row[e].facecolor.qcolor(alpha_) == face;) ++e;
            const QRectF run(QPointF(left[c], top(i)), QPointF(left[e], top(i + 1)));
            r.draw_polygon(QPolygonF(run), Qt::NoPen, QBrush(face));
        }
    }
    using Runs = std::vector<std::pair<QColor, std::vector<QLineF>>>;
    const auto edge = [&](Runs& runs, const QColor& color, QPointF a, QPointF b) {
        auto it =
            std::find_if(runs.begin(), runs.end(), [&](const auto& e) { return e.first == color; });
        if (it == runs.end()) it = runs.insert(runs.end(), {color, {}});
        // A run goes on while the next piece continues the last one in the same colour.
        if (!it->second.empty() && it->second.back().p2() == a)
            it->second.back().setP2(b);
        else
            it->second.emplace_back(a, b);
    };
    const auto color_of = [&](std::size_t i, std::size_t c) {
        return cells_[i][c].edgecolor.qcolor(alpha_);
    };
    // Each piece of a grid line in the colour of the cell outlined last over it: the one below
    // (the top of row i; i = rows is the bottom of the table), the one on the right. The
    // horizontal lines end flat, the vertical ones, drawn over them, fill every crossing with
    // the colour of the cell whose corner was outlined last.
    Runs across, down;
    for (std::size_t i = 0; i <= cells_.size(); ++i)
        for (std::size_t c = 0; c < widths.size(); ++c)
            edge(across, color_of(std::min(i, cells_.size() - 1), c), {left[c], top(i)},
                 {left[c + 1], top(i)});
    for (std::size_t c = 0; c <= widths.size(); ++c)
        for (std::size_t i = 0; i < cells_.size(); ++i)
            edge(down, color_of(i, std::min(c, widths.size() - 1)), {left[c], top(i)},
                 {left[c], top(i + 1)});
    for (const auto& [color, lines] : across)
        r.draw_lines(lines, make_pen(r, color, 1.0, {}, Qt::FlatCap, Qt::MiterJoin));
    for (const auto& [color, lines] : down)
        r.draw_lines(lines, make_pen(r, color, 1.0, {}, Qt::SquareCap, Qt::MiterJoin));
    for (std::size_t i = 0; i < cells_.size(); ++i)
        for (std::size_t c = 0; c < widths.size(); ++c) {
            const TableCell& cell = cells_[i][c];
            if (cell.text.empty()) continue;
            const QRectF& rect = cell.drawn;
            double pad = 0.45 * fs_px;
            QPointF anchor(cell.align == HAlign::Left    ? rect.left() + pad
                           : cell.align == HAlign::Right ? rect.right() - pad
                                                         : rect.center().x(),
                           rect.center().y());
            PlacedText pl = r.place_text(blocks[i][c], anchor, cell.align, VAlign::Center, 0);
            r.draw_text(blocks[i][c], pl, anchor, 0, cell.textcolor.qcolor(alpha_), cell.align);
        }
}

bool Table::contains(QPointF p, double tol) const {
    return drawn_.adjusted(-tol, -tol, tol, tol).contains(p);
}

}  // namespace vx::fig
