#pragma once
// What the Settings dialog of the main window shows, kept for the assistant: the main window's
// modal state as last reported, the Settings dialog registered when it opened there, and the view
// published as the "settings_navigation" area. Each handler below that stores something counts
// one revision and asks for a publication, so the revision rises with every change, however many
// come between two reads, and never otherwise. UI thread only.

#include <cstdint>

#include "kelvanor-application/publication/latest_revision.hpp"
#include "kelvanor-application/records/settings_navigation/settings_navigation_records.hpp"
#include "kelvanor-desk/settings/settings_window.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

// Installs the state for the main window, under the identity the window catalog gives it (a
// catalog without the main window is a broken start-up order and stops the program), with the
// observers of the main window's dialogs and of the Settings window's pages, and counts the first
// revision. `latest` is raised to every revision counted, before it is published.
void install_settings_navigation_state(kui::App& app, kui::WindowHandle main_window,
                                       application::SharedLatestRevision latest);

bool settings_navigation_installed(const kui::App& app);
// The view as it stands, under its revision; only once the state is installed.
application::records::settings_navigation::View settings_navigation_view(const kui::App& app);

// The registered Settings window may show another tab, hold other Page controls or configure
// another page: a change is counted and published. Any other window is ignored.
void note_settings_page(const SettingsView& view, kui::Window& window, kui::App& app);

}  // namespace kelvanor::desk
