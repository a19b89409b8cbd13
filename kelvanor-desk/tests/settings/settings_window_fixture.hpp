#pragma once
// The real main window with its root view over a fresh persistence folder, whose pages are
// views that only draw their names, with the Settings dialog installed and the keyboard
// shortcuts bound. Helpers type, press and click as a person would.

#include <string>
#include <vector>

#include "kelvanor-desk-model/persistence/preferences_writer.hpp"
#include "kelvanor-desk/root/root_neighbours.hpp"
#include "kelvanor-desk/settings/settings_window.hpp"
#include "support/temporary_folder.hpp"
#include "support/test_app.hpp"
#include "ui-framework/window.hpp"

namespace kui {
struct TextPrimitive;
}

namespace kelvanor::desk::testing {

struct SettingsWindowFixture {
    // The workspace pages are views that draw only their names, or with `telemetry_pages` the
    // program's own telemetry pages.
    explicit SettingsWindowFixture(bool telemetry_pages = false);
    ~SettingsWindowFixture();

    TemporaryFolder folder;
    PreferencesWriter writer{[this] { return folder.path(); }};
    kui::TestApp test_app;
    kui::App& app;
    kui::WindowHandle handle{};

    kui::Window& window() { return test_app.window(handle); }
    // Opens the dialog at the tab and draws it; the view of the open dialog.
    SettingsViewRef open(SettingsTab tab = SettingsTab::general);
    void settle();
    void type(std::string_view text);
    bool key(std::string_view keystroke);
    std::vector<std::string> drawn_texts();
    bool shown(std::string_view text);
    // Clicks the drawn text, scrolling the settings page to it first when it lies outside.
    bool click_text(std::string_view text);
    bool bring_into_page(const kui::TextPrimitive& text);
    // Scrolls the settings page to its last section, where a page's events settings stand.
    void scroll_page_to_end();
    // The button announced under `label` in the last frame (an icon button by its tooltip); of
    // several, the one drawn last, over the others, which is the one a person sees and clicks.
    const kui::Window::AccessNode* button(std::string_view label);
    bool click_button(std::string_view label);
    // Turns the wheel over the drawn text by this many pixels; positive moves the content up.
    bool scroll_at_text(std::string_view text, float pixels);
    std::size_t dialog_count();
    // Adds a workspace page with this name; its entity's id.
    kui::EntityId add_page(std::string name);
    void remove_page(kui::EntityId page);

  private:
    root::PageLink pages_;
};

}  // namespace kelvanor::desk::testing
