#pragma once
// The layout commands in a widget's header: Remove, and Expand, which lets the widget take the
// whole page, or Minimize while it does. An expanded widget offers Minimize alone; a widget
// outside any row offers Remove alone. Expand and Minimize name their key bindings; both set the
// page's expanded item, as the expand and restore shortcuts do.

#include <optional>
#include <vector>

#include "kelvanor-desk/page/telemetry_widget_row.hpp"
#include "kelvanor-desk/widgets/responsive_widget_header.hpp"

namespace kelvanor::desk {

inline constexpr const char* remove_item_label = "Remove";
inline constexpr const char* expand_item_label = "Expand";
inline constexpr const char* minimize_item_label = "Minimize";

// The items in display order, for the widget whose view is `widget` in `row`.
std::vector<HeaderAction> widget_action_items(const kui::WeakEntity<TelemetryWidgetRow>& row,
                                              kui::EntityId widget, const kui::App& app);

// The page's expanded item becomes `target` (none: nothing expanded) when it differs; a row or
// page that is gone changes nothing.
void set_row_expanded_widget(const kui::WeakEntity<TelemetryWidgetRow>& row,
                             std::optional<kui::EntityId> target, kui::App& app);

}  // namespace kelvanor::desk
