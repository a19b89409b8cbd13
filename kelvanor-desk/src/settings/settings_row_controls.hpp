#pragma once
// The control inside each row of the Settings window: selects for the font size, colour vision
// and update channel, radio buttons for the plot wheel and the unit system, a switch for
// assistant access, number fields for the vehicle geometry, the version with the updater's
// action, the global script settings and the Page section's controls. Each control carries the
// element id of its setting ("font-size", "plot-wheel", "car-width", ...). A row whose control
// is not available here is hidden: it takes no place on its page and is not found by the search.

#include <optional>
#include <string>
#include <vector>

#include "kelvanor-desk/page/telemetry_page.hpp"
#include "kelvanor-desk/settings/settings_window.hpp"
#include "ui-framework/element.hpp"

namespace kelvanor::desk {

struct RowControl {
    kui::AnyElement control;
    // Joined to the row's description in its subtitle.
    std::optional<std::string> hint;
    // A panel's actions, drawn in its section's header.
    std::vector<kui::AnyElement> header_actions{};
};

bool settings_row_shown(SettingRow row, const SettingsView& view, kui::Window& window,
                        kui::App& app);
std::optional<RowControl> settings_row_control(SettingRow row, const SettingsViewRef& view,
                                               kui::Window& window, kui::App& app);
// The telemetry page of the window's root with this view id, while the root still lists it.
std::optional<kui::Entity<TelemetryPage>> workspace_telemetry_page(
    std::optional<kui::EntityId> page, kui::Window& window, kui::App& app);

}  // namespace kelvanor::desk
