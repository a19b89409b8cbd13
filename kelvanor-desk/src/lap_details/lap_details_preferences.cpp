/*
 * Keeps the lap details preferences in one app-wide entity. Installing fills it from storage, or
 * with defaults when nothing is stored; reading and replacing then go through the global that
 * holds it.
 */
#include "kelvanor-desk/lap_details/lap_details_preferences.hpp"

#include "kelvanor-desk/state/persistent_storage.hpp"
#include "kelvanor-desk/state/workspace_changes.hpp"

namespace kelvanor::desk {

void install_lap_details_preferences(kui::App& app) {
    SavedLapDetailsPreferences initial;
    if (app.has_global<PersistentStorage>())
        if (auto stored =
                app.global_mut<PersistentStorage>().read_value<SavedLapDetailsPreferences>(
                    lap_details_settings_key))
            initial = std::move(*stored);
    auto entity = app.new_entity_with(std::move(initial));
    // Observed only after the entity has its initial value, so loading is not recorded as a
    // workspace change.
    app.observe(entity, [](const kui::Entity<SavedLapDetailsPreferences>&,
                           kui::App& app) { record_workspace_change(app); })
        .detach();
    app.set_global(LapDetailsPreferencesEntity{entity});
}

// Returns a copy, or the defaults while nothing is installed.
SavedLapDetailsPreferences lap_details_preferences(const kui::App& app) {
    const auto* global = app.try_global<LapDetailsPreferencesEntity>();
    return global == nullptr ? SavedLapDetailsPreferences{} : global->entity.read(app);
}

// Does nothing before the preferences are installed.
void replace_lap_details_preferences(kui::App& app, SavedLapDetailsPreferences preferences) {
    const auto* global = app.try_global<LapDetailsPreferencesEntity>();
    if (global == nullptr)
        return;
    app.update(global->entity,
               [&](SavedLapDetailsPreferences& held, kui::Context<SavedLapDetailsPreferences>& cx) {
                   held = std::move(preferences);
                   // The notification is what reaches the observer that records the workspace
                   // change.
                   cx.notify();
               });
}

}  // namespace kelvanor::desk
