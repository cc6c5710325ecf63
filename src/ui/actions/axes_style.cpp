// Title, axis labels and the axes style of every 2-D figure of the workspace.
#include <cmath>

#include "figure/axes.h"
#include "figure/figure.h"
#include "ui/actions/axes_style.h"
#include "ui/numbers.h"
#include "ui/sidebar_ui.h"

namespace vx {

namespace {

StyleSettings style_of(const SidebarUI* s) {
    return s ? s->style().settings() : StyleSettings{};
}

// Base font size: the font-size slider truncated to a whole number.
int base_font(const StyleSettings& st) {
    // A slider at 13.9 gives 13. The other sizes follow from this one: at 14, the title is 16, the
    // axis labels 14 and the tick labels 12.
    return static_cast<int>(std::trunc(st.font_size));
}

struct Scheme {
    std::string fg, bg;
};
Scheme scheme_of(const StyleSettings& st) {
    if (st.dark_mode) return {"white", "#1a1a2e"};
    return {"black", "white"};
}

}  // namespace

// Replaces the texts even when the typed ones are empty, so a caller with a title of its own must
// set it afterwards.
void apply_labels(fig::Axes& ax, const SidebarUI* s) {
    const StyleSettings st = style_of(s);
    const int f = base_font(st);
    fig::TitleProps title;
    title.fontsize = f + 2;
    title.pad = 10;
    ax.set_title(st.title.toStdString(), title);
    fig::LabelProps label;
    label.fontsize = f;
    ax.set_xlabel(st.xlabel.toStdString(), label);
    ax.set_ylabel(st.ylabel.toStdString(), label);
}

void apply_style(fig::Axes& ax, const SidebarUI* s) {
    const StyleSettings st = style_of(s);
    const int f = base_font(st);
    const Scheme c = scheme_of(st);
    const fig::Color fg = fig::to_color(c.fg), bg = fig::to_color(c.bg);

    fig::TickParams ticks;
    ticks.color = c.fg;
    ticks.labelsize = f - 2;
    ax.tick_params(fig::Which::Both, ticks);

    for (fig::Side side : {fig::Side::Left, fig::Side::Right, fig::Side::Bottom, fig::Side::Top})
        ax.spine(side).color = fg;
    // The two spines are only ever hidden here; nothing turns them back on, so box style relies on
    // their being visible already.
    if (!st.box_style) {
        ax.spine(fig::Side::Top).visible = false;
        ax.spine(fig::Side::Right).visible = false;
    }

    // Title and axis labels take the foreground too, so that they stay readable in dark mode.
    fig::TitleProps title = ax.title_props();
    title.color = c.fg;
    // Starting from the current properties keeps the font size and padding set earlier; only the
    // colour changes.
    ax.set_title(ax.title(), title);
    ax.xaxis().label_props.color = c.fg;
    ax.yaxis().label_props.color = c.fg;

    ax.set_facecolor(bg);
    // Axes may have no figure, in which case only their own background is painted.
    if (ax.figure()) ax.figure()->set_facecolor(bg);

    if (st.grid) {
        fig::GridProps grid;
        grid.linestyle = fig::LineStyle::Dashed;
        grid.alpha = 0.5;
        grid.color = c.fg;
        ax.grid(true, fig::Which::Both, grid);
    } else {
        ax.grid(false);
    }

    // Without labelled curves there is nothing to list, so no legend is made.
    if (!ax.legend_handles().empty()) {
        fig::LegendProps lp;
        lp.loc = st.legend_position.toStdString();
        // Without a panel there is no chosen legend size, so it follows the tick labels, two below
        // the base.
        lp.fontsize = std::trunc(s ? st.legend_font_size : f - 2);
        lp.frameon = st.legend_frame;
        lp.shadow = st.legend_shadow;
        lp.facecolor = c.bg;
        lp.labelcolor = c.fg;
        lp.edgecolor = c.fg;
        auto legend = ax.legend(lp);
        if (legend) {
            // The legend is built even when switched off and then hidden, so the object exists in
            // both cases.
            legend->set_visible(st.legend);
            legend->set_picker(5.0);
        }
    }

    if (const GraphSettings g = s ? s->graph().settings() : GraphSettings{}; g.fix_axis_window) {
        // From the first value that is not a number on, the window is left to the data.
        auto lo = parse_number(g.xmin);
        // X is settled before Y is looked at. Limits 0 and 10 with an empty ymin fix X only; an
        // unreadable xmax leaves both axes to the data, even if the Y limits are valid.
        auto hi = lo ? parse_number(g.xmax) : std::nullopt;
        if (lo && hi) {
            ax.set_xlim(*lo, *hi);
            auto ylo = parse_number(g.ymin);
            auto yhi = ylo ? parse_number(g.ymax) : std::nullopt;
            if (ylo && yhi) ax.set_ylim(*ylo, *yhi);
        }
    }

    // Both scales are set in either direction, so a log scale from before is also switched off.
    // For a residual panel, finish_residual_axes has to run after this to get its linear Y back.
    ax.set_xscale_log(st.log_x);
    ax.set_yscale_log(st.log_y);

    // Labels are hidden but never shown again here, so those another routine has hidden stay
    // hidden.
    if (!st.x_numbers) ax.set_ticklabels_visible(fig::Which::X, false);
    if (!st.y_numbers) ax.set_ticklabels_visible(fig::Which::Y, false);
}

}  // namespace vx
