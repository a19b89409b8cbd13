#pragma once
// The widget registries of the settings targets: one per widget kind, each widget under its
// stable identity. A widget is registered when its entity is made; a lookup accepts a widget only
// while it is alive, still carries the identity and kind it was registered with, and, when it
// lies on a page, while the root view holds that page's token (lists the page). The vehicle
// geometry change counts the track maps here.

#include <cstddef>
#include <optional>

#include "kelvanor-application/uuid.hpp"
#include "kelvanor-desk/page/telemetry_widget_row.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

inline constexpr const char* widget_gone_message = "Widget no longer exists.";
inline constexpr const char* widget_not_on_page_message = "Object no longer belongs to a page.";
inline constexpr const char* widget_not_open_message =
    "No value, table or histogram widget with this ID is open. Use a widget ID from "
    "workspace.inspect or layout_configuration.read_page.";

void register_widget_target(const kui::Entity<TelemetryWidget>& widget, kui::App& app);
std::optional<kui::Entity<TelemetryWidget>> resolve_widget_target(WidgetKind kind,
                                                                  const application::Uuid& identity,
                                                                  const kui::App& app);
// The first widget of the kind under the identity that lies on a listed page: a view under the
// same identity on no page is passed over, not taken for the widget.
std::optional<kui::Entity<TelemetryWidget>> resolve_live_widget_target(
    WidgetKind kind, const application::Uuid& identity, const kui::App& app);
// The widget registered under the identity even when its saved form holds another identity now,
// under the same kind and page rules: what tells a widget whose identity changed from one gone.
std::optional<kui::Entity<TelemetryWidget>> registered_widget(WidgetKind kind,
                                                              const application::Uuid& identity,
                                                              const kui::App& app);
// Distinct live identities of a kind: two track maps sharing one identity count once.
std::size_t widget_target_count(WidgetKind kind, kui::App& app);

}  // namespace kelvanor::desk
