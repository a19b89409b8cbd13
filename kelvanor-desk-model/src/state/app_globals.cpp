/*
 * Installs the application's global state at launch in a fixed order, with optional steps from the
 * caller run in between. Storage comes first, then the settings entity registered in it, then the
 * workspace store, whose start values feed the state installed after it. The state areas are
 * registered by a separate call that needs the settings entity to be in place already.
 */
#include "kelvanor-desk-model/state/app_globals.hpp"

#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/state/app_settings.hpp"
#include "kelvanor-desk-model/state/channel_picker_sections.hpp"
#include "kelvanor-desk-model/state/cursor.hpp"
#include "kelvanor-desk-model/state/labeled_channel_history.hpp"
#include "kelvanor-desk-model/state/lap_details_preferences.hpp"
#include "kelvanor-desk-model/state/lap_identities.hpp"
#include "kelvanor-desk-model/state/last_used_folders.hpp"
#include "kelvanor-desk-model/state/playback_controls.hpp"
#include "kelvanor-desk-model/state/script_argument_units.hpp"
#include "kelvanor-desk-model/state/script_settings_store.hpp"
#include "kelvanor-desk-model/state/selection_publication.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"
#include "kelvanor-desk-model/state/workspace_store.hpp"

namespace kelvanor::desk {

namespace {

// An empty step is skipped, so a caller may supply just the steps it needs.
void run_step(const LaunchStep& step, kui::App& app) {
    if (step)
        step(app);
}

}  // namespace

void init_app_globals(kui::App& app, PersistentStorage storage, const LaunchSteps& steps) {
    // The settings registration below fetches this storage back from the app, so it has to be set
    // before that.
    app.set_global(std::move(storage));
    run_step(steps.keyboard_shortcuts, app);
    run_step(steps.application_menu, app);
    install_interaction_changes(app);
    run_step(steps.maps, app);
    auto settings =
        app.global_mut<PersistentStorage>().register_entity<AppSettings>(app_settings_key, app);
    // The handle is published as a global because the settings functions find the entity through
    // it.
    app.set_global(AppSettingsEntity{settings});
    install_selected_laps(app);
    install_track_state(app);
    install_last_used_folders(app);
    run_step(steps.managed_downloads, app);
    // What follows that a workspace keeps starts from the current workspace.
    WorkspaceStartValues workspace = open_launch_workspace_store(app, steps.first_workspace_layout);
    install_labeled_channel_history(app);
    // Each install takes its own member out of workspace, so the moves do not disturb one another
    // or the axis read further down.
    install_script_argument_units(app, std::move(workspace.argument_units));
    install_script_settings(app, std::move(workspace.script_settings));
    install_lap_details_preferences(app, std::move(workspace.lap_details));
    // Filled as outings arrive with channels beyond the built-in ones.
    app.set_global(AvailableExtraChannels{});
    install_lap_data_updates(app);
    install_cursor(app, workspace.axis);
    install_playback_controls(app);
    run_step(steps.live_coordinator, app);
    run_step(steps.math_channels, app);
}
// Must run after init_app_globals, since the settings revision observes the entity installed
// there.
void register_state_areas(kui::App& app) {
    register_app_settings_revision(app);
    register_selection_publication(app);
    install_lap_identities(app);
}

}  // namespace kelvanor::desk
