/*
 * Opens the settings through handlers that the app holds as a global; without that global a
 * request quietly does nothing.
 */
#include "kelvanor-desk/components/settings_opener.hpp"

#include "ui-framework/app.hpp"

namespace kelvanor::desk {

void open_settings(kui::Window& window, kui::App& app) {
    if (!app.has_global<SettingsOpener>())
        return;
    const SettingsOpener opener = app.global<SettingsOpener>();  // the opener may replace itself
    if (opener.open)
        opener.open(window, app);
}

void open_settings_for_page(std::uint64_t page, kui::Window& window, kui::App& app) {
    if (!app.has_global<SettingsOpener>())
        return;
    const SettingsOpener opener = app.global<SettingsOpener>();  // the opener may replace itself
    // An opener with no handler for pages still opens the settings, and the page is dropped.
    if (opener.open_for_page)
        opener.open_for_page(page, window, app);
    else if (opener.open)
        opener.open(window, app);
}

}  // namespace kelvanor::desk
