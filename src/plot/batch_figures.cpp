// The batch figures: samples with their fits, the calibration line, the parameter table and the
// stacked spectra.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "figure/figure.h"
#include "plot/plot_engine.h"

namespace vx {

namespace {

std::vector<double> to_vector(const Array& a) {
    return std::vector<double>(a.begin(), a.end());
}

const std::string& palette_at(std::size_t i) {
    return PlotEngine::_BATCH_PALETTE[i % PlotEngine::_BATCH_PALETTE.size()];
}

// The legend of a batch figure: its frame and texts in the axes' foreground colour (that of
// its frame lines) on the axes' background, so that a figure already styled dark keeps a
// legend that reads on it.
void batch_legend(fig::Axes& ax, const std::string& loc = "best") {
    if (ax.legend_handles().empty()) return;
    fig::LegendProps lp;
    lp.loc = loc;
    lp.fontsize = 9;
    lp.framealpha = 0.9;
    const fig::Color fg = ax.spine(fig::Side::Left).color;
    lp.edgecolor = fg.hex();
    lp.labelcolor = fg.hex();
    lp.facecolor = ax.facecolor().hex();
    ax.legend(lp);
}

// Height of one table row in points: the text block (about 1.17 font sizes) plus its padding,
// times the row scale.
constexpr double kRowScale = 1.6;
constexpr double kMinTableFont = 6.0;  // points: the smallest type a table is set in
double row_height_pt(double fontsize, double row_scale) {
    return (1.17 + 0.2) * fontsize * row_scale;
}

}  // namespace

fig::Axes& PlotEngine::plot_batch_overlay(fig::Axes& ax, std::deque<SampleResult>& samples,
                                          bool show_fit, double lw, double fit_lw) const {
    bool any_fit = false;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        SampleResult& s = samples[i];
        const std::string& own = palette_at(i);
        const std::string color =
            _safe_data_color(s.color && !s.color->empty() ? *s.color : own).value_or(own);
        s.color = color;

        fig::LineProps data;
        data.color = color;
        data.linewidth = lw;
        data.alpha = 0.9;
        data.zorder = 3;
        data.label = s.label;
        ax.plot(to_vector(s.x), to_vector(s.y), data);

        if (!show_fit || !s.func || !*s.func || !s.popt || s.x.size() == 0) continue;
        if (s.popt->size() != s.func->n_params()) continue;
        const Array xs = Array::LinSpaced(1500, s.x[0], s.x[s.x.size() - 1]);
        fig::LineProps fit;
        fit.color = _FIT_RED;
        fit.linewidth = fit_lw;
        fit.zorder = 6;
        ax.plot(to_vector(xs), to_vector((*s.func)(xs, s.popt->data())), fit);
        any_fit = true;
    }
    if (any_fit) {
        // One entry stands for every fitted curve: an empty line made only for the legend.
        fig::LineProps key;
        key.color = _FIT_RED;
        key.linewidth = fit_lw;
        key.label = "Ajuste teórico";
        ax.plot({}, {}, key);
    }
    batch_legend(ax);
    return ax;
}

fig::Axes& PlotEngine::plot_calibration(fig::Axes& ax, const CalibrationResult& calib,
                                        const std::string& ylabel) const {
    fig::LineProps pts;
    pts.color = "#2c3e50";
    pts.linestyle = fig::LineStyle::None;
    pts.marker = fig::Marker::Square;
    pts.markersize = 8;
    pts.zorder = 5;
    pts.label = "Dados";
    ax.plot(to_vector(calib.x), to_vector(calib.y), pts);

    fig::LineProps line;
    line.color = _FIT_RED;
    line.linewidth = 2.0;
    line.zorder = 4;
    line.label = "Ajuste Linear";
    ax.plot(to_vector(calib.fit_x), to_vector(calib.fit_y), line);

    if (calib.categories && !calib.categories->empty()) {
        const auto& cats = *calib.categories;
        const std::size_t n = static_cast<std::size_t>(calib.x.size());
        std::vector<double> locs(calib.x.begin(), calib.x.end());
        std::vector<std::string> labels(n);
        // One label per position; positions beyond the typed labels show the sample's number,
        // counted from 1 as the user counts samples and marked "#" so that it does not read as
        // one more typed value; typed labels beyond the samples are left out; a note says so.
        for (std::size_t i = 0; i < n; ++i)
            labels[i] = i < cats.size() ? cats[i] : fmt::format("#{}", i + 1);
        ax.set_xticks(std::move(locs), std::move(labels));
        if (cats.size() != n) {
            fig::TextProps note;
            note.coords = fig::Coords::Axes;
            note.ha = fig::HAlign::Right;
            note.va = fig::VAlign::Bottom;
            note.fontsize = 8;
            note.color = "#7f8c8d";
            note.zorder = 10;
            ax.text(0.99, 0.02, fmt::format("{} rótulo(s) para {} amostra(s)", cats.size(), n),
                    note);
        }
    }

    fig::LabelProps lab;
    ax.set_ylabel(ylabel, lab);

    fig::TextProps box = fig::result_box_props(10, 0.4, 0.9, "gray");
    box.zorder = 10;
    // The equation and R² as they were, then the line's parameters with their errors.
    std::string text =
        fmt::format("{}\nR² = {:.4f}\ninclinação = {}\nintercepto = {}", calib.equation, calib.r2,
                    format_value_error(calib.slope, calib.slope_error),
                    format_value_error(calib.intercept, calib.intercept_error));
    // Labels that read as numbers are the line's X (the engine's rule); when they could not be
    // (all the same), the line runs over the positions and a reader would otherwise apply it
    // to the labels.
    if (!calib.x_from_labels && calib.categories &&
        calib.categories->size() == std::size_t(calib.x.size()) &&
        std::all_of(calib.categories->begin(), calib.categories->end(),
                    [](const std::string& l) { return BatchEngine::label_number(l).has_value(); }))
        text += fmt::format("\nx = posição da amostra (0…{}), não o valor do rótulo",
                            calib.x.size() - 1);
    ax.text(0.04, 0.96, text, box);

    batch_legend(ax);
    return ax;
}

PlotEngine::TableBlocks PlotEngine::table_blocks(const std::vector<std::string>& headers,
                                                 const std::vector<std::vector<std::string>>& rows,
                                                 double width_pt, double height_pt) {
    // A block's width at the smallest type, from the widest text of each column (code points
    // about 0.6 of the type size wide, cells padded by 0.9 of it).
    std::size_t ncols = headers.size();
    for (const auto& r : rows) ncols = std::max(ncols, r.size());
    const auto chars = [](const std::string& t) {
        return double(std::count_if(t.begin(), t.end(), [](char c) { return (c & 0xC0) != 0x80; }));
    };
    double block_pt = 0;
    for (std::size_t c = 0; c < ncols; ++c) {
        double w = c < headers.size() ? chars(headers[c]) : 0;
        for (const auto& r : rows)
            if (c < r.size()) w = std::max(w, chars(r[c]));
        block_pt += (0.6 * w + 0.9) * kMinTableFont;
    }
    const auto need = [&](std::size_t b) {
        return row_height_pt(kMinTableFont, 1.0) * double((rows.size() + b - 1) / b + 1);
    };
    TableBlocks t;
    while (need(t.blocks) > height_pt && t.blocks < 4 && t.blocks < rows.size() &&
           double(t.blocks + 1) * block_pt <= width_pt)
        ++t.blocks;
    t.min_height_pt = need(t.blocks);
    return t;
}

std::shared_ptr<fig::Table> PlotEngine::plot_table(
    fig::Axes& ax, const std::vector<std::string>& headers,
    const std::vector<std::vector<std::string>>& rows,
    const std::optional<std::string>& title) const {
    ax.set_axis_off();
    if (title) {
        fig::TitleProps t;
        t.fontsize = 14;
        t.bold = true;
        t.color = "#1a2a3a";
        t.pad = 12;
        ax.set_title(*title, t);
    }

    // Every row as wide as the header row: short rows end in dashes, long rows get blank
    // headings, so the drawn grid is always whole.
    std::size_t ncols = headers.size();
    for (const auto& r : rows) ncols = std::max(ncols, r.size());
    std::vector<std::string> heads = headers;
    heads.resize(ncols);
    std::vector<std::vector<std::string>> cells = rows;
    for (auto& r : cells) r.resize(ncols, "—");

    // Rows that do not fit the axes even at the smallest type (a batch of dozens of samples) are
    // set in blocks side by side, each under its own header, as far as the figure's width
    // allows. Then font size 11 and rows 1.6 times their natural height, unless the rows would
    // run out of the axes: then the font shrinks (down to 6 points) and then the row spacing
    // (down to 1), so a large batch stays readable on the figure as far as it can.
    double fontsize = 11, row_scale = kRowScale;
    if (ax.figure()) {
        const double avail_pt = ax.position().height() * ax.figure()->height_in() * 72.0;
        const TableBlocks tb =
            table_blocks(heads, cells, ax.figure()->width_in() * 72.0 * 0.96, avail_pt);
        if (tb.blocks > 1) {
            const std::size_t per = (cells.size() + tb.blocks - 1) / tb.blocks;
            std::vector<std::string> wide_heads;
            for (std::size_t b = 0; b < tb.blocks; ++b)
                wide_heads.insert(wide_heads.end(), heads.begin(), heads.end());
            std::vector<std::vector<std::string>> wide(per);
            for (std::size_t i = 0; i < per; ++i)
                for (std::size_t b = 0; b < tb.blocks; ++b) {
                    const std::size_t k = b * per + i;
                    if (k < cells.size())
                        wide[i].insert(wide[i].end(), cells[k].begin(), cells[k].end());
                    else
                        wide[i].resize(wide[i].size() + ncols, "");
                }
            heads = std::move(wide_heads);
            cells = std::move(wide);
        }
        const double rows_n = double(cells.size() + 1);
        const double need_pt = row_height_pt(fontsize, row_scale) * rows_n;
        if (need_pt > avail_pt && avail_pt > 0) {
            fontsize = std::max(kMinTableFont, fontsize * avail_pt / need_pt);
            const double still = row_height_pt(fontsize, row_scale) * rows_n;
            if (still > avail_pt) row_scale = std::max(1.0, row_scale * avail_pt / still);
        }
    }

    fig::TableProps props;
    props.cell_align = fig::HAlign::Center;
    props.fontsize = fontsize;
    props.row_scale = row_scale;
    auto table = ax.table(cells, heads, props);
    table->set_auto_column_width(true);

    const fig::Color border = fig::to_color("#c9d6e0");
    const fig::Color dark = fig::to_color("#1a2a3a");
    const fig::Color white = fig::to_color("#ffffff");
    const fig::Color light = fig::to_color("#eef3f7");
    for (int r = 0; r < table->rows(); ++r) {
        for (int c = 0; c < table->cols(); ++c) {
            fig::TableCell& cell = table->cell(r, c);
            cell.edgecolor = border;
            if (r == 0) {
                cell.facecolor = dark;
                cell.textcolor = white;
                cell.bold = true;
            } else {
                cell.facecolor = (r % 2 == 1) ? white : light;
                cell.bold = ncols > 0 && std::size_t(c) % ncols == 0;  // each block's first column
            }
        }
    }
    return table;
}

fig::Axes& PlotEngine::plot_spectra_stack(fig::Axes& ax,
                                          const std::vector<StackedSpectrum>& stacked,
                                          double lw) const {
    for (std::size_t i = 0; i < stacked.size(); ++i) {
        const StackedSpectrum& s = stacked[i];
        const std::string color = s.color && !s.color->empty() ? *s.color : palette_at(i);
        fig::LineProps p;
        p.color = color;
        p.linewidth = lw;
        p.label = s.label;
        ax.plot(to_vector(s.x), to_vector(s.y_shifted), p);
        if (s.x.size() == 0 || s.y_shifted.size() == 0) continue;
        fig::TextProps name;
        name.ha = fig::HAlign::Left;
        name.va = fig::VAlign::Center;
        name.fontsize = 8;
        name.color = color;
        ax.text(s.x[s.x.size() - 1], s.y_shifted[s.y_shifted.size() - 1], "  " + s.label, name);
    }
    ax.set_yticks({});
    batch_legend(ax, "upper left");
    return ax;
}

}  // namespace vx
