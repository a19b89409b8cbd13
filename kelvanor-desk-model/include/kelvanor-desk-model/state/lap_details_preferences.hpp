#pragma once
// The app-wide lap details preferences (metric columns and sort) in their saved form, held by
// the entity of the LapDetailsPreferencesEntity global behind one shared, immutable handle: the
// views, the captures and the history read that record, and a change puts a new one in its
// place (never an edit of the one held). The workspace saves them under
// `lap_details` of its settings and hands them back on restore; a change marks the workspace
// changed. Before workspaces kept them they were persisted under "lap-details-settings": that
// value, when it reads, is where a first run starts.

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/records/widgets/lap_details_preference_records.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

using SavedLapDetailsPreferences = application::records::widgets::LapDetailsPreferenceData;
using SharedLapDetailsPreferences = std::shared_ptr<const SavedLapDetailsPreferences>;

inline constexpr std::string_view lap_details_settings_key = "lap-details-settings";

// One lap details view's preferences: the app-wide entity for the files panel's view, an entity
// of its own for the copy in the settings window.
using LapDetailsPreferencesHandle = kui::Entity<SharedLapDetailsPreferences>;

struct LapDetailsPreferencesEntity {
    LapDetailsPreferencesHandle entity;
};

// With the preferences of the current workspace; none gives the defaults.
void install_lap_details_preferences(kui::App& app, SharedLapDetailsPreferences initial = nullptr);

// The current preferences; the defaults without the global.
SharedLapDetailsPreferences lap_details_preferences(const kui::App& app);
// The app-wide entity; none without the global.
std::optional<LapDetailsPreferencesHandle> lap_details_preferences_entity(const kui::App& app);
// Replaces what one view's entity holds and notifies its observers.
void replace_lap_details_preferences(kui::App& app, const LapDetailsPreferencesHandle& entity,
                                     SharedLapDetailsPreferences preferences);
// Replaces the preferences and notifies their observers; without the global they are dropped.
void replace_lap_details_preferences(kui::App& app, SharedLapDetailsPreferences preferences);
// The same with an edited record, which is wrapped once here.
void replace_lap_details_preferences(kui::App& app, SavedLapDetailsPreferences preferences);

inline constexpr std::size_t lap_details_preferences_limit_bytes = 2'097'152;  // 2 MiB

// The preferences' compact text, as a step of the workspace history keeps them; longer than
// 2 MiB it is refused with the response-limit message, and no step is recorded.
std::expected<std::string, application::ApplicationError> lap_details_text(
    const SavedLapDetailsPreferences& preferences);
// The preferences a step kept as their compact text; a text that does not read is named.
std::expected<SharedLapDetailsPreferences, std::string> lap_details_from_text(
    std::string_view text);
// Puts back preferences a step kept as their compact text; a text that does not read is named.
std::expected<void, std::string> restore_lap_details_text(kui::App& app, std::string_view text);

}  // namespace kelvanor::desk
