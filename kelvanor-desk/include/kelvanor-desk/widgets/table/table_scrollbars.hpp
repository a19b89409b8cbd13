#pragma once
// The lap table's two scrollbars, laid over its body: a horizontal one across the bottom that
// moves the metric columns sideways, and a vertical one beside the rows under the header.

#include "orsolt-ui/scroll/scrollbar.hpp"

#include "ui-framework/element.hpp"
#include "ui-framework/scroll_handle.hpp"

#include <memory>

namespace kelvanor::desk::widgets {

// The columns' sideways scroll as the table keeps it: how far the columns are scrolled and how
// wide they are shown, both in pixels. The table's drawing, its scrollbar and the requests that
// bring a column into view all read and move this one position.
struct TableColumnScroll {
    float position_px = 0.0F;
    float view_width_px = 0.0F;
};

// The horizontal bar over a table `content_px` wide; dragging it moves `scroll`. Both bars
// stay shown in mode `Always` and show while scrolling in `WhileScrolling`.
kui::AnyElement table_column_scrollbar(std::shared_ptr<TableColumnScroll> scroll, float content_px,
                                       orsolt::ui::ScrollbarShow show);

// The vertical bar over the rows, from `top` (the header's height) to the bottom.
kui::AnyElement table_rows_scrollbar(const kui::ScrollHandle& rows, kui::AbsoluteLength top,
                                     orsolt::ui::ScrollbarShow show);

}  // namespace kelvanor::desk::widgets
