#pragma once
// The app-wide lap details preferences (metric columns and sort) in their saved form, held by
// the entity of the LapDetailsPreferencesEntity global. The workspace saves them under
// `lap_details` of its settings and hands them back on restore; a change marks the workspace
// changed. Before workspaces kept them they were persisted under "lap-details-settings": that
// value, when it reads, is where a first run starts.

#include <string_view>

#include "kelvanor-application/records/widgets/lap_details_preference_records.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

using SavedLapDetailsPreferences = application::records::widgets::LapDetailsPreferenceData;

inline constexpr std::string_view lap_details_settings_key = "lap-details-settings";

struct LapDetailsPreferencesEntity {
    kui::Entity<SavedLapDetailsPreferences> entity;
};

void install_lap_details_preferences(kui::App& app);

// The current preferences; the defaults without the global.
SavedLapDetailsPreferences lap_details_preferences(const kui::App& app);
// Replaces the preferences and notifies their observers; without the global they are dropped.
void replace_lap_details_preferences(kui::App& app, SavedLapDetailsPreferences preferences);

}  // namespace kelvanor::desk
