#pragma once
// The lap details table's geometry: how wide its scrolling columns are, how large the whole
// table wants to be, and where its scrolling columns move to bring one column into view. All
// work in window pixels, so they follow the window's rem size.

#include <cstddef>
#include <optional>
#include <vector>

#include "kelvanor-desk/lap_details/lap_details_rows.hpp"
#include "ui-framework/geometry.hpp"

namespace kui {
class App;
class Window;
}  // namespace kui

namespace kelvanor::desk {

struct LapDetailsModel;

// The frozen colour, lap, reference and time columns, in pixels at the design base.
inline constexpr float lap_details_frozen_design_px = 220;
inline constexpr float lap_details_group_row_design_px = 32;
inline constexpr float lap_details_optimal_gap_design_px = 12;
inline constexpr float lap_details_scrollbar_design_px = 16;
// The settings' copy of the table keeps this height, which leaves room for the settings.
inline constexpr float lap_details_headerless_height_rems = 16;
// The share of the window's height (and width) a dialog leaves free on each side.
inline constexpr float lap_details_dialog_margin_share = 0.1F;

// One width per scrolling column (sectors, then metrics): the widest of its header label and
// every value of every row, folded groups included, with the cell's padding and divider, so
// that no value is broken over two lines. A label keeps room for the sort arrow whether or not
// its column is sorted.
std::vector<float> measure_lap_details_columns(const LapDetailsModel& model, kui::Window& window,
                                               kui::App& app);

// The whole table with its title bar: the frozen and scrolling columns (`total_width_px`), the
// panel's insets and the scrollbar across; the title bar, the insets, the header, every row of
// every group (folded ones too, so folding never shrinks the host), a group row per outing, the
// gap before a global optimal group that follows rows, and the scrollbar down.
kui::Size lap_details_table_size(const std::vector<LapDetailsGroup>& groups, float total_width_px,
                                 float rem_px);

// The sideways scroll (pixels the scrolling columns are moved left) that shows column `column`
// of `widths` in `free_px` beside the frozen columns: its left edge at the frozen columns' end
// when it lies left of the view or is wider than it, its right edge at the view's end when it
// lies right of it; `current_px` when it shows already. None for a column that does not exist.
std::optional<float> column_scroll_target(const std::vector<float>& widths, std::size_t column,
                                          float current_px, float free_px);

}  // namespace kelvanor::desk
