#pragma once
// The app-wide state of the desktop program, created once at launch on the UI thread before
// the main window opens, in a fixed order: the persistent storage first (most of the state is
// restored from it), then the state that later steps read.
//
//   storage, interaction changes, application settings ("app-settings"), selected laps and
//   live lap roles, current track, last used folders, the workspace store (which selects the
//   current workspace), labelled channel history ("labeled-channel-history"), and then, from
//   the current workspace, script argument units, script settings, lap details preferences,
//   lap data updates and the cursor on the workspace's axis
//
// The current workspace's pages and outings are restored once the main window exists
// (open_last_workspace).
//
// register_state_areas is the bridge's part: it makes settings and selection changes count
// and be published from then on, with the laps' published identities.

#include "kelvanor-desk-model/persistence/persistent_storage.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

// With the store the program loaded (or a test's own).
void init_app_globals(kui::App& app, PersistentStorage storage);

void register_state_areas(kui::App& app);

}  // namespace kelvanor::desk
