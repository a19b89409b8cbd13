/*
 * Copies the filter out of every settings row, in row order, so that later edits to the rows leave
 * the returned list as it was.
 */
#include "kelvanor-desk/events/event_settings_rows.hpp"

namespace kelvanor::desk {

std::vector<application::records::widgets::EventFilter> event_settings_row_snapshots(
    const kui::App& app, std::span<const kui::Entity<EventSettingsRow>> rows) {
    std::vector<application::records::widgets::EventFilter> snapshots;
    snapshots.reserve(rows.size());
    for (const auto& row : rows)
        snapshots.push_back(app.read(row).filter);
    return snapshots;
}

}  // namespace kelvanor::desk
