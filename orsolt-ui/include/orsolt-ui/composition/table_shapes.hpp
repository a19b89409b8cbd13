#pragma once
// The shapes of the program's tables and page tab bar: the framed table, its cells and tags, the
// page tab strip with its tabs, and the thin navigation border that outlines the active tab on
// three sides and runs along the bottom of everything else. Each builder returns a new element
// for the caller to complete.

#include "ui-framework/canvas.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/path.hpp"
#include "ui-framework/shared_string.hpp"

#include <cstdint>
#include <optional>

namespace orsolt::ui {

kui::Div domain_table_frame();
// A cell `width_rems` wide (or `width_px`), its content clipped, its right border the divider.
kui::Div table_cell(float width_rems);
kui::Div table_cell_px(float width_px);
kui::Div table_tag(kui::SharedString text);
kui::Div page_tab_strip(std::uint64_t tab_count);
// A page tab; the caller adds its content after the border canvas it starts with.
kui::Div page_tab(bool active);
kui::Canvas navigation_fill();
kui::Canvas navigation_rule();

// The centre line of a border of width `stroke` inside `bounds`: the left, top and right edges,
// or the bottom edge alone. Nothing when the stroke is not positive or the box is not larger
// than it in both directions.
std::optional<kui::Path> navigation_border_path(kui::Bounds bounds, float stroke, bool bottom_only);

}  // namespace orsolt::ui
