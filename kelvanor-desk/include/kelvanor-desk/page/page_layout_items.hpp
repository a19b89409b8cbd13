#pragma once
// The flat description of a page that the assistant side sees: every row, plot, axis, trace,
// widget row and widget as a layout item with its identity, its parent's identity and its share
// of space. A row that exceeds the limits leaves its whole container without an item list, never
// a shortened one. Structural commands refuse items of a side column with one message.

#include <expected>
#include <optional>
#include <vector>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/json.hpp"
#include "kelvanor-application/records/layout/layout_records.hpp"
#include "kelvanor-desk/page/page_row.hpp"

namespace kelvanor::desk {

struct TelemetryPage;

using application::records::layout::LayoutItem;

inline constexpr std::size_t max_layout_items = 128;

inline constexpr std::string_view side_column_item_text =
    "This row, plot or widget is in the column beside the page, under the videos. This operation "
    "applies to the page's own rows only; layout.reorder_widgets, layout.resize_widgets, the "
    "settings and channels of plots and widgets, and the axes and traces of plots work there.";

// Appends the row's items; false when the row cannot be described within the limits.
bool append_row_layout_items(const PageRow& row, const Uuid& page, std::vector<LayoutItem>& items,
                             const kui::App& app);

// The main stack's items; none with more than 10 rows or a row beyond the limits.
std::optional<std::vector<LayoutItem>> page_layout_items(const TelemetryPage& page,
                                                         const kui::App& app);

struct ColumnLayoutItems {
    std::vector<LayoutItem> items;
    float video_height = 1.0F;
};
// None without column rows or with a column row beyond the limits.
std::optional<ColumnLayoutItems> column_layout_items(const TelemetryPage& page,
                                                     const kui::App& app);

// Refuses a target listed in any page's side column of the published workspace document.
std::expected<void, application::ApplicationError> reject_side_column_item(
    const application::Json& workspace, const Uuid& target);

}  // namespace kelvanor::desk
