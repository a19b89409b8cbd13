#pragma once
// The Settings dialog of the main window: a sidebar with the search field and the pages
// (Application, Workspace and one item per workspace page), and the content: the current page's
// sections and rows, the keyboard shortcut editor on "Keyboard shortcuts", or, while the search
// field holds a word, the matching settings, shortcuts and plot mouse gestures of every page,
// grouped by page. Opening a result shows its page and highlights the row for 1.6 s.
//
// Nothing of the window's navigation, search or editing is stored; it lives with the dialog.
// UI thread only.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kelvanor-desk/settings/page_events_entry.hpp"
#include "kelvanor-desk/settings/settings_pages.hpp"
#include "kelvanor-desk/settings/settings_results.hpp"
#include "kelvanor-desk/settings/shortcut_editor.hpp"
#include "ui-framework/entity.hpp"
#include "ui-framework/focus.hpp"
#include "ui-framework/scroll_handle.hpp"
#include "ui-framework/subscription.hpp"
#include "ui-framework/window.hpp"

namespace kui {
class App;
class Window;
}  // namespace kui

namespace orsolt::ui {
class InputState;
}

namespace kelvanor::desk {

inline constexpr std::string_view settings_dialog_title = "Settings";
inline constexpr std::string_view check_for_updates_button_id = "check-for-updates";
inline constexpr std::chrono::milliseconds result_highlight_duration{1600};

struct SettingsView {
    SettingsPage page = SettingsPage::General;
    // The workspace page the Page section shows (the page entity's id).
    std::optional<kui::EntityId> workspace_page;
    std::optional<kui::Entity<orsolt::ui::InputState>> search;
    kui::Subscription search_changes;
    ShortcutEditorState editor;
    // Takes the keys while a shortcut is recorded.
    kui::FocusHandle recording_focus;
    std::optional<SettingsItemKey> reveal;
    // Set when a result is opened: the next render scrolls the revealed row into the page.
    bool scroll_to_reveal = false;
    std::optional<SettingsItemKey> highlight;
    std::optional<std::uint64_t> highlight_timer;
    std::size_t selected_result = 0;
    bool scroll_to_selected = false;
    bool focus_search = true;
    kui::ScrollHandle page_scroll;
    kui::ScrollHandle results_scroll;
    std::uint64_t kit_dialog = 0;
    // The vehicle geometry fields, made when first shown, with the stored value each showed
    // last; the refusal of the last value typed.
    std::map<SettingRow, kui::Entity<orsolt::ui::InputState>> number_fields;
    std::map<SettingRow, double> number_fields_shown;
    std::vector<kui::Subscription> number_field_changes;
    std::optional<std::pair<SettingRow, std::string>> geometry_error;
    // The controls of the Page section for the workspace page shown, made when first drawn (or
    // prepared for the assistant's navigation before the dialog showed the page), and those of
    // the pages shown before, kept by page so that coming back finds them as they were.
    SharedPageEventsEntry page_controls;
    std::map<kui::EntityId, SharedPageEventsEntry> page_controls_cache;
};
using SettingsViewRef = std::shared_ptr<SettingsView>;

// Told when the Settings dialog opens in a window and of every change of what it shows (its page,
// the workspace page it configures, the Page section's controls made), so that it reaches the
// assistant; the bridge installs it, and before that nobody is told.
struct SettingsPageListener {
    std::function<void(const SettingsView&, kui::Window&, kui::App&)> page_changed;
    std::function<void(const SettingsViewRef&, kui::Window&, kui::App&)> opened;
};

// The dialog while it is open in a window: its tab and the kit's id of its dialog.
struct OpenSettingsWindow {
    SettingsTab tab = SettingsTab::general;
    std::uint64_t kit_dialog = 0;
};
// The open dialog of the window, none when it is closed.
std::optional<OpenSettingsWindow> open_settings_of(kui::Window& window, kui::App& app);
SettingsViewRef settings_view_of(kui::Window& window, kui::App& app);
// Shows the page of another tab in the open dialog; false when none is open.
bool show_settings_tab(SettingsTab tab, kui::Window& window, kui::App& app);
// Closes the open dialog (and the dialogs above it); false when none is open.
bool close_settings_window(kui::Window& window, kui::App& app);

// Opens the dialog at the page of the tab, its Page section for `workspace_page` (the main
// window's active page when none is given); an open dialog only switches its page.
void open_settings_window(SettingsTab tab, kui::Window& window, kui::App& app,
                          std::optional<kui::EntityId> workspace_page = std::nullopt);
// Opens the dialog on General, its Page section for `workspace_page`, as a page's own menu does:
// it chooses no tab, so an open dialog stays as it is.
void open_settings_window_for_page(kui::EntityId workspace_page, kui::Window& window,
                                   kui::App& app);
// Moves the Page section's controls out of the last opened dialog, so that whoever closed it
// can let go of them a piece at a time.
std::vector<SharedPageEventsEntry> take_settings_page_controls(kui::App& app);
// The telemetry page a Page tab navigated to now shows: the open dialog's page, else the
// window's active page; none when that is not a telemetry page.
std::optional<kui::Entity<TelemetryPage>> settings_target_page(kui::Window& window, kui::App& app);
// The telemetry page whose own settings the view shows, while the window's root still lists it.
std::optional<kui::Entity<TelemetryPage>> shown_telemetry_page(const SettingsView& view,
                                                               kui::Window& window, kui::App& app);
// Makes "open the settings" (the menu, the shortcut, a page's menu) open this dialog on General.
void install_settings_window(kui::App& app);

// ---- the window's steps (each redraws the window) ----
std::string settings_search_text(const SettingsView& view, const kui::App& app);
// A page switch: empties the search, ends shortcut editing, clears the targets, scrolls to the
// top; the Page page falls back to General when its workspace page is gone.
void set_settings_page(SettingsView& view, SettingsPage page, kui::Window& window, kui::App& app);
void show_settings_workspace_page(SettingsView& view, kui::EntityId page, kui::Window& window,
                                  kui::App& app);
std::vector<SearchResultGroup> settings_results(const SettingsView& view, kui::Window& window,
                                                kui::App& app);
// Each answers whether it acted; when not, the action goes on to the next handler.
bool move_result_selection(SettingsView& view, std::ptrdiff_t delta, kui::Window& window,
                           kui::App& app);
bool open_selected_result(SettingsView& view, kui::Window& window, kui::App& app);
// The vertical scroll offset that brings `row` into `visible` with the least movement: a row
// above it comes to the top, a row below it to the bottom; nothing when it is inside already.
// Offsets are zero or negative, as the scroll handle keeps them.
std::optional<float> keep_row_visible(kui::Bounds visible, kui::Bounds row, float offset);
bool clear_settings_search(SettingsView& view, kui::Window& window, kui::App& app);
void open_settings_result(SettingsView& view, const SettingsCandidate& result, kui::Window& window,
                          kui::App& app);
void start_shortcut_recording(SettingsView& view, ShortcutId shortcut, kui::Window& window);

// The workspace pages of the window's root view, in tab order.
std::vector<WorkspacePageItem> settings_workspace_pages(kui::Window& window, kui::App& app);

}  // namespace kelvanor::desk
