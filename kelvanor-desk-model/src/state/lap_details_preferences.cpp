#include "kelvanor-desk-model/state/lap_details_preferences.hpp"

#include "kelvanor-application/ipc/bounded_encoding.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-desk-model/state/workspace_changes.hpp"

namespace kelvanor::desk {
namespace {

using PreferencesRecord = application::Record<SavedLapDetailsPreferences>;

}  // namespace

std::expected<std::string, application::ApplicationError> lap_details_text(
    const SavedLapDetailsPreferences& preferences) {
    return application::encode_result_within_limit(
        application::write_value<PreferencesRecord>(preferences),
        lap_details_preferences_limit_bytes);
}

std::expected<SavedLapDetailsPreferences, std::string> lap_details_from_text(
    std::string_view text) {
    return application::read_text_value<PreferencesRecord>(text);
}

std::expected<void, std::string> restore_lap_details_text(kui::App& app, std::string_view text) {
    auto preferences = lap_details_from_text(text);
    if (!preferences)
        return std::unexpected(std::move(preferences.error()));
    replace_lap_details_preferences(app, std::move(*preferences));
    return {};
}

void install_lap_details_preferences(kui::App& app, SavedLapDetailsPreferences initial) {
    auto entity = app.new_entity_with(std::move(initial));
    app.observe(entity, [](const kui::Entity<SavedLapDetailsPreferences>&,
                           kui::App& app) { record_workspace_change(app); })
        .detach();
    app.set_global(LapDetailsPreferencesEntity{entity});
}

SavedLapDetailsPreferences lap_details_preferences(const kui::App& app) {
    const auto* global = app.try_global<LapDetailsPreferencesEntity>();
    if (global != nullptr)
        return global->entity.read(app);
    // One set of defaults per run, so captures without the global do not differ by a fresh
    // trace identity each time.
    static const SavedLapDetailsPreferences defaults;
    return defaults;
}

void replace_lap_details_preferences(kui::App& app, SavedLapDetailsPreferences preferences) {
    const auto* global = app.try_global<LapDetailsPreferencesEntity>();
    if (global == nullptr)
        return;
    app.update(global->entity,
               [&](SavedLapDetailsPreferences& held, kui::Context<SavedLapDetailsPreferences>& cx) {
                   held = std::move(preferences);
                   cx.notify();
               });
}

}  // namespace kelvanor::desk
