#pragma once
// The rows of the event settings (one alternative filter each: optional minimum and maximum
// value, event types, text and the bounds' unit) and the snapshot of them that the settings hand
// on after a row was added.

#include <span>
#include <vector>

#include "kelvanor-application/records/widgets/widget_settings_records.hpp"
#include "ui-framework/app.hpp"
#include "ui-framework/entity.hpp"

namespace kelvanor::desk {

// A new row has no bounds, no types, an empty text and no unit.
struct EventSettingsRow {
    application::records::widgets::EventFilter filter{};
};

// Copies of every row's filter, in row order.
std::vector<application::records::widgets::EventFilter> event_settings_row_snapshots(
    const kui::App& app, std::span<const kui::Entity<EventSettingsRow>> rows);

}  // namespace kelvanor::desk
