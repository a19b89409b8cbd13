#pragma once
// A headless window showing the real files panel inside the kit's Root, with the app state the
// panel reads (selection, current track) installed, and helpers to load outings into it and to
// find and click its drawn rows.

#include <filesystem>
#include <functional>
#include <string>

#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk/files_panel/files_panel.hpp"
#include "kelvanor-desk/files_panel/load_file.hpp"
#include "kelvanor-desk/shortcuts/shortcut_overrides.hpp"
#include "support/test_app.hpp"
#include "telemetry-lib/laps/lap.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk::testing {

struct PanelWindow {
    // With `platform_windows` the window is a real (offscreen) Qt window that Qt's own test
    // events drive.
    explicit PanelWindow(kui::Size size = {420, 900}, bool platform_windows = false);
    // The panel with another view beside it, made once the app state is installed.
    using BesideView = std::function<kui::AnyView(kui::App&)>;
    PanelWindow(kui::Size size, BesideView beside);

    kui::TestApp test_app;
    kui::App& app;
    kui::Entity<FilesPanel> panel;
    kui::WindowHandle handle;
    kui::Window& window;

    // Loads the file through the load command and waits for it; the error text on failure.
    LoadFileResult load(const std::filesystem::path& path);
    // Adds an outing of an in-memory file, its laps detected as the load command does.
    kui::Entity<LoadedOuting> add(telemetry::FileHandle file, std::string name);
    void settle();
    const FilesPanel& state() { return app.read(panel); }
    const SelectedLaps& selection();
    // The drawn element with the role and label, or null (after a fresh frame).
    const kui::Window::AccessNode* node(kui::AccessRole role, std::string_view label);
    // The lap row of a lap entity, or null.
    const kui::Window::AccessNode* lap_row(kui::EntityId lap);
    void click(const kui::Window::AccessNode& node);
    std::vector<std::string> texts();
    // The texts whose line starts inside `bounds`, in the scene's order.
    std::vector<std::string> texts_within(kui::Bounds bounds);
    std::size_t dialog_count();
    // The messages of the root's notifications, oldest first.
    std::vector<std::string> notifications();
};

std::filesystem::path testdata(std::string_view relative);

// The shortcuts in force for the whole process while it lives, the previous ones after.
struct ShortcutsInForce {
    explicit ShortcutsInForce(ShortcutOverrides overrides) {
        replace_shortcut_overrides(std::move(overrides));
    }
    ~ShortcutsInForce() { replace_shortcut_overrides(saved); }
    ShortcutsInForce(const ShortcutsInForce&) = delete;
    ShortcutsInForce& operator=(const ShortcutsInForce&) = delete;

  private:
    ShortcutOverrides saved = current_shortcut_overrides();
};

}  // namespace kelvanor::desk::testing
