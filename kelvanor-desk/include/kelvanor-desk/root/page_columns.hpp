#pragma once
// The measures of the main window's body: the files column, whose width is not dragged but
// follows the sectors of the current track so the lap table's sector dots always fit (or is the
// narrow strip while collapsed), and the column widths a divider drag leaves in the page.
// Lengths are pixels at the given rem size; the design's are given at 14 px per rem.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kelvanor-desk/root/side_panel_resize.hpp"

namespace kelvanor::desk::root {

inline constexpr std::string_view files_panel_expand_tooltip = "Show data files";
// What assistive technology calls the two columns beside the page.
inline constexpr std::string_view files_column_label = "Data files";
inline constexpr std::string_view side_column_label = "Side column";

inline constexpr float collapsed_files_strip_design_px = 67.0F;
// The gap between the files column and the page.
inline constexpr float files_column_gap_design_px = 8.0F;

float files_column_width_px(bool collapsed, std::size_t sector_count, float rem_size_px);

// The id of the resizable group: the divider's drag state starts afresh when the page or any of
// the flags changes, or when the page's layout was restored from the history. The files column's
// collapse is among them, or the page would give up the room a column shown again takes.
std::string page_columns_id(std::uint64_t sequence, bool video_collapsed, bool popped_out,
                            bool has_rows, bool wide_row, bool files_collapsed,
                            std::uint64_t layout_restores);

// The page's column widths after a divider drag: the files entry kept, the page and the side
// column from the drag. None when they are the widths stored already. A stored files entry that
// is no number is replaced by the default one, as the page refuses widths that are no numbers.
std::optional<std::array<float, 3>> dragged_column_widths(const std::array<float, 3>& stored,
                                                          const SidePanelSizes& dragged);

}  // namespace kelvanor::desk::root
