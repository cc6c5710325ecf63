// Title, axis labels and the axes style of every 2-D figure of the workspace.
#include <cmath>

#include "figure/axes.h"
#include "figure/figure.h"
#include "ui/actions/axes_style.h"
#include "ui/numbers.h"
#include "ui/panel_read.h"
#include "ui/sidebar_ui.h"

namespace vx {

namespace {

// Base font size: the font-size slider truncated to a whole number.
int base_font(const SidebarUI* s) {
    return static_cast<int>(std::trunc(panel::value(s ? s->font_size_slider : nullptr, 14)));
}

struct Scheme {
    std::string fg, bg;
};
Scheme scheme_of(const SidebarUI* s) {
    if (panel::ticked(s ? s->dark_mode : nullptr)) return {"white", "#1a1a2e"};
    return {"black", "white"};
}

}  // namespace

void apply_labels(fig::Axes& ax, const SidebarUI* s) {
    const int f = base_font(s);
    fig::TitleProps title;
    title.fontsize = f + 2;
    title.pad = 10;
    ax.set_title(panel::text(s ? s->title_entry : nullptr, QString()).toStdString(), title);
    fig::LabelProps label;
    label.fontsize = f;
    ax.set_xlabel(panel::text(s ? s->xlabel_entry : nullptr, QString()).toStdString(), label);
    ax.set_ylabel(panel::text(s ? s->ylabel_entry : nullptr, QString()).toStdString(), label);
}

void apply_style(fig::Axes& ax, const SidebarUI* s) {
    const int f = base_font(s);
    const Scheme c = scheme_of(s);
    const fig::Color fg = fig::to_color(c.fg), bg = fig::to_color(c.bg);

    fig::TickParams ticks;
    ticks.color = c.fg;
    ticks.labelsize = f - 2;
    ax.tick_params(fig::Which::Both, ticks);

    for (fig::Side side : {fig::Side::Left, fig::Side::Right, fig::Side::Bottom, fig::Side::Top})
        ax.spine(side).color = fg;
    if (!panel::ticked(s ? s->box_style : nullptr)) {
        ax.spine(fig::Side::Top).visible = false;
        ax.spine(fig::Side::Right).visible = false;
    }

    // Title and axis labels take the foreground too, so that they stay readable in dark mode.
    fig::TitleProps title = ax.title_props();
    title.color = c.fg;
    ax.set_title(ax.title(), title);
    ax.xaxis().label_props.color = c.fg;
    ax.yaxis().label_props.color = c.fg;

    ax.set_facecolor(bg);
    if (ax.figure()) ax.figure()->set_facecolor(bg);

    if (panel::ticked(s ? s->show_grid : nullptr)) {
        fig::GridProps grid;
        grid.linestyle = fig::LineStyle::Dashed;
        grid.alpha = 0.5;
        grid.color = c.fg;
        ax.grid(true, fig::Which::Both, grid);
    } else {
        ax.grid(false);
    }

    if (!ax.legend_handles().empty()) {
        fig::LegendProps lp;
        lp.loc = panel::text(s ? s->legend_position : nullptr, "best").toStdString();
        lp.fontsize = std::trunc(panel::value(s ? s->legend_fontsize_slider : nullptr, f - 2));
        lp.frameon = panel::ticked(s ? s->legend_frame_cb : nullptr, true);
        lp.shadow = panel::ticked(s ? s->legend_shadow_cb : nullptr, false);
        lp.facecolor = c.bg;
        lp.labelcolor = c.fg;
        lp.edgecolor = c.fg;
        auto legend = ax.legend(lp);
        if (legend) {
            legend->set_visible(panel::ticked(s ? s->show_legend : nullptr, true));
            legend->set_picker(5.0);
        }
    }

    if (panel::ticked(s ? s->fix_axis_window : nullptr)) {
        // From the first value that is not a number on, the window is left to the data.
        auto lo = parse_number(panel::text(s->xmin, QString()));
        auto hi = lo ? parse_number(panel::text(s->xmax, QString())) : std::nullopt;
        if (lo && hi) {
            ax.set_xlim(*lo, *hi);
            auto ylo = parse_number(panel::text(s->ymin, QString()));
            auto yhi = ylo ? parse_number(panel::text(s->ymax, QString())) : std::nullopt;
            if (ylo && yhi) ax.set_ylim(*ylo, *yhi);
        }
    }

    ax.set_xscale_log(panel::ticked(s ? s->log_x : nullptr));
    ax.set_yscale_log(panel::ticked(s ? s->log_y : nullptr));

    if (!panel::ticked(s ? s->show_x_labels : nullptr, true))
        ax.set_ticklabels_visible(fig::Which::X, false);
    if (!panel::ticked(s ? s->show_y_labels : nullptr, true))
        ax.set_ticklabels_visible(fig::Which::Y, false);
}

}  // namespace vx
