#pragma once
// The app-wide state of the desktop program, created once at launch on the UI thread before
// the main window opens, in a fixed order: the persistent storage first (most of the state is
// restored from it), then the state that later steps read.
//
//   storage, keyboard shortcuts, the application menu (whose items show the shortcuts' chords),
//   interaction changes, the maps configuration, application
//   settings ("app-settings"), selected laps and live lap roles, current track, last used
//   folders, managed downloads, the workspace store (which selects the current workspace),
//   labelled channel history ("labeled-channel-history"), and then, from the current
//   workspace, script argument units, script settings, lap details preferences, the extra
//   channels outings bring, lap data updates, the cursor on the workspace's axis, the live
//   coordinator and the math channel registry
//
// The steps whose state lives above this layer (shortcuts, the menu, maps, downloads, the live
// coordinator) are handed in by the program, which runs the whole sequence through here; the
// math channel registry is handed in too, as it starts preparing its folder on disk. A step
// left out is skipped, so that a test of this layer sets up only what it reads.
//
// The current workspace's pages and outings are restored once the main window exists
// (open_last_workspace).
//
// register_state_areas is the bridge's part: it makes settings and selection changes count
// and be published from then on, with the laps' published identities.

#include <functional>

#include "kelvanor-application/json.hpp"
#include "kelvanor-desk-model/persistence/persistent_storage.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

using LaunchStep = std::function<void(kui::App&)>;

// The steps of the sequence that the program adds, each run in its place.
struct LaunchSteps {
    LaunchStep keyboard_shortcuts{};
    LaunchStep application_menu{};
    LaunchStep maps{};
    LaunchStep managed_downloads{};
    LaunchStep live_coordinator{};
    LaunchStep math_channels{};
    // The layout a first workspace starts with when no earlier version kept pages: the built-in
    // page the program carries, which is the program's layout before its window exists.
    std::function<application::Json()> first_workspace_layout{};
};

// With the store the program loaded (or a test's own).
void init_app_globals(kui::App& app, PersistentStorage storage, const LaunchSteps& steps = {});

void register_state_areas(kui::App& app);

}  // namespace kelvanor::desk
