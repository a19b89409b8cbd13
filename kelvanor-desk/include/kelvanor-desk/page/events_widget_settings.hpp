#pragma once
// The settings of an events widget, edited in the view settings panel like every widget's: which
// outings, laps or range its events come from, whether they are recorded ones, the detectors' or
// both, and the rules that filter them. A choice is written into the widget the editor edits
// (the panel's working copy), so its preview follows it at once.

#include <functional>
#include <optional>

#include "kelvanor-desk/page/telemetry_widget_row.hpp"
#include "ui-framework/view.hpp"

namespace kelvanor::desk {

struct EventsSettingsEditing {
    kui::AnyView editor;
    // Run once the panel has closed: the rules' editor is taken apart a step at a time.
    std::function<void(kui::App&)> closed;
};

// The editor for the events widget; none for a widget of another kind.
std::optional<EventsSettingsEditing> events_settings_editor(
    const kui::Entity<TelemetryWidget>& widget, kui::Window& window, kui::App& app);

}  // namespace kelvanor::desk
