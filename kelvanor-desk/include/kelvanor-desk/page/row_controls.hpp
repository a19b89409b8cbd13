#pragma once
// What the controls of a page's rows do: a plot row's drag handle, "Settings", "Remove" and
// "Expand" or "Minimize", and the drag handle of each widget. The page hands them out every
// frame, so that a row moved to another page or into the side column acts on its new page.

#include "kelvanor-desk/page/page_drag.hpp"
#include "kelvanor-desk/plot/plot_row_overlay.hpp"

namespace kelvanor::desk {

// The actions of the plot row `row` (a plot row of `page`); `expanded` when it is the page's
// expanded item.
PlotRowActions plot_row_actions(const PageRef& page, const PageRow& row, bool expanded);

// Makes every widget of the page's widget rows (main stack and side column) draggable from
// its header's handle, as a widget of its row on this page, and hands each row the page.
void hand_out_widget_drags(const PageRef& page, const std::vector<PageRow>& rows, kui::App& app);

}  // namespace kelvanor::desk
