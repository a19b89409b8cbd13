/*
 * Holds the lap details preferences as a shared, immutable snapshot in a global entity and
 * converts them to and from text. A change swaps the entity's pointer for a new snapshot and
 * notifies, and the observer set up at installation then records a workspace change. Restoring
 * from text ends in the same swap. Without the global, reads fall back to defaults and
 * replacements through the app do nothing.
 */
#include "kelvanor-desk-model/state/lap_details_preferences.hpp"

#include "kelvanor-application/ipc/bounded_encoding.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-desk-model/state/workspace_changes.hpp"

namespace kelvanor::desk {
namespace {

using PreferencesRecord = application::Record<SavedLapDetailsPreferences>;

}  // namespace

// The encoding is held to lap_details_preferences_limit_bytes, so callers must be ready for an
// error instead of text.
std::expected<std::string, application::ApplicationError> lap_details_text(
    const SavedLapDetailsPreferences& preferences) {
    return application::encode_result_within_limit(
        application::write_value<PreferencesRecord>(preferences),
        lap_details_preferences_limit_bytes);
}

std::expected<SharedLapDetailsPreferences, std::string> lap_details_from_text(
    std::string_view text) {
    auto read = application::read_text_value<PreferencesRecord>(text);
    if (!read)
        return std::unexpected(std::move(read.error()));
    return std::make_shared<const SavedLapDetailsPreferences>(std::move(*read));
}

// The text is read in full before anything is replaced, so text that fails to read leaves the
// current preferences untouched.
std::expected<void, std::string> restore_lap_details_text(kui::App& app, std::string_view text) {
    auto preferences = lap_details_from_text(text);
    if (!preferences)
        return std::unexpected(std::move(preferences.error()));
    replace_lap_details_preferences(app, std::move(*preferences));
    return {};
}

void install_lap_details_preferences(kui::App& app, SharedLapDetailsPreferences initial) {
    // Together with the null check on replacement, this keeps the held pointer non-null, so
    // readers can dereference it.
    if (initial == nullptr)
        initial = std::make_shared<const SavedLapDetailsPreferences>();
    auto entity = app.new_entity_with(std::move(initial));
    // Detached so that the observation outlives this call. It watches the entity, so every
    // replacement that notifies is recorded, whichever overload made it.
    app.observe(entity, [](const kui::Entity<SharedLapDetailsPreferences>&,
                           kui::App& app) { record_workspace_change(app); })
        .detach();
    app.set_global(LapDetailsPreferencesEntity{entity});
}

SharedLapDetailsPreferences lap_details_preferences(const kui::App& app) {
    const auto* global = app.try_global<LapDetailsPreferencesEntity>();
    if (global != nullptr)
        return global->entity.read(app);
    // One set of defaults per run, so captures without the global do not differ by a fresh
    // trace identity each time.
    static const SharedLapDetailsPreferences defaults =
        std::make_shared<const SavedLapDetailsPreferences>();
    return defaults;
}

// Lets a caller tell uninstalled preferences from default ones, which lap_details_preferences does
// not reveal.
std::optional<LapDetailsPreferencesHandle> lap_details_preferences_entity(const kui::App& app) {
    const auto* global = app.try_global<LapDetailsPreferencesEntity>();
    if (global == nullptr)
        return std::nullopt;
    return global->entity;
}

void replace_lap_details_preferences(kui::App& app, const LapDetailsPreferencesHandle& entity,
                                     SharedLapDetailsPreferences preferences) {
    // A null replacement is ignored: the old snapshot stays and no change is announced.
    if (preferences == nullptr)
        return;
    app.update(entity, [&](SharedLapDetailsPreferences& held,
                           kui::Context<SharedLapDetailsPreferences>& cx) {
        // Only the pointer changes, so code still holding the earlier snapshot goes on reading
        // consistent values.
        held = std::move(preferences);
        cx.notify();
    });
}

// The preferences are dropped if no entity is installed.
void replace_lap_details_preferences(kui::App& app, SharedLapDetailsPreferences preferences) {
    if (const auto entity = lap_details_preferences_entity(app))
        replace_lap_details_preferences(app, *entity, std::move(preferences));
}

// Wraps plain values in a new snapshot, then takes the shared route above.
void replace_lap_details_preferences(kui::App& app, SavedLapDetailsPreferences preferences) {
    replace_lap_details_preferences(
        app, std::make_shared<const SavedLapDetailsPreferences>(std::move(preferences)));
}

}  // namespace kelvanor::desk
