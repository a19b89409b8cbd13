#pragma once
// The Settings dialog as the assistant side sees and steers it: the "settings_navigation" area
// (whether the dialog is open in the main window, on which tab, and whether another modal dialog
// stands in the way) under a revision that rises by one with every change of it, and the commit
// that opens the dialog on a tab or closes it.

#include "kelvanor-application/json.hpp"
#include "kelvanor-application/publication/latest_revision.hpp"
#include "kelvanor-desk-model/state/publication_scheduler.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

inline constexpr std::string_view settings_navigation_area = "settings_navigation";

// The recipe, the observers of the window's dialogs and of the Settings window, and the first
// publication. The window catalog must hold the main window already. `latest` (one of its own
// when none is given) is raised to the dialog's revision whenever it changes, before the change
// is published.
void add_settings_navigation_publication(kui::App& app, PublicationScheduler& scheduler,
                                         kui::WindowHandle main_window,
                                         application::SharedLatestRevision latest = nullptr);
// Whether the Settings dialog the navigation recorded is the one modal of the main window: the
// only dialog there, with no sheet over it. False in any other window, or before the navigation
// is published.
bool settings_dialog_is_sole_modal(kui::Window& window, kui::App& app);
// Registers the feature's commit.
void add_settings_navigation_commit_adapter(kui::App& app);

}  // namespace kelvanor::desk
