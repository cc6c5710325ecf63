#pragma once
// Title, axis labels and the axes style of every 2-D figure of the workspace, as the panel's
// Style and Graph tabs set them. A null panel gives the defaults.
namespace vx {

namespace fig {
class Axes;
}
class SidebarUI;

// Title and axis labels (the typed texts, at the base font size).
void apply_labels(fig::Axes& ax, const SidebarUI* s);
// Colours, spines, grid, legend, fixed window, log scales and tick labels.
void apply_style(fig::Axes& ax, const SidebarUI* s);

}  // namespace vx
