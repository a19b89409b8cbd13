#pragma once
// The scripts window: the one secondary window in which the user keeps the Luau scripts of the
// script library. It shows the library browser (a tab per kind of script, the New button and the
// scripts of the active tab) or, while a script is open, its editor.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "kelvanor-desk-model/math_channels/library_script.hpp"
#include "kelvanor-desk/scripts_window/library_tab.hpp"
#include "kelvanor-desk/scripts_window/script_editor.hpp"
#include "kelvanor-desk/scripts_window/script_library_listing.hpp"
#include "ui-framework/app.hpp"
#include "ui-framework/element.hpp"
#include "ui-framework/subscription.hpp"
#include "ui-framework/uniform_list.hpp"
#include "ui-framework/window_options.hpp"

namespace kelvanor::desk {

// The state the window publishes to the assistant side, asked for whenever it may have changed.
inline constexpr std::string_view scripts_window_area = "scripts_window";

struct MathChannelManager {
    LibraryTab tab = LibraryTab::MathChannels;
    // "Search name, path, or description"; none until the window has made it.
    std::optional<kui::Entity<orsolt::ui::InputState>> search;
    kui::Subscription search_changes;
    std::optional<kui::Entity<MathChannelEditor>> editor;
    std::optional<std::string> editor_path;  // kept when the editor closes
    kui::Subscription registry_observation;
    kui::Subscription editor_leave;
    kui::Subscription editor_changes;
    // What the browser shows; recomputed on the pool whenever tab, search text or library
    // snapshot no longer fit it. At most one computation runs: an invalidation meanwhile raises
    // the generation and sets the flag, and the finished computation starts the next one.
    SharedLibraryListing listing = empty_library_listing();
    // Where the list of scripts is scrolled to.
    kui::UniformListScrollHandle scroll{};
    std::shared_ptr<std::atomic<bool>> cancel_flag = std::make_shared<std::atomic<bool>>(true);
    std::uint64_t generation = 1;
    bool refreshing = false;

    MathChannelManager() = default;
    MathChannelManager(MathChannelManager&&) = default;
    MathChannelManager& operator=(MathChannelManager&&) = default;
    // A computation still running gives up.
    ~MathChannelManager();

    static MathChannelManager make(kui::Window& window, kui::Context<MathChannelManager>& cx);
    void show_editor(std::string path, kui::Entity<MathChannelEditor> editor,
                     kui::Context<MathChannelManager>& cx);
    kui::AnyElement render(kui::Window& window, kui::Context<MathChannelManager>& cx);
    // Tab, search text or library changed: the computation in flight is stale.
    void invalidate_listing(kui::Context<MathChannelManager>& cx);
    // Starts a computation when the shown listing no longer fits and none is running.
    void refresh_library_listing(kui::Context<MathChannelManager>& cx);
    void apply_listing(std::uint64_t started_generation, std::optional<LibraryListing> computed,
                       kui::Context<MathChannelManager>& cx);
};

// When the window's view goes, the computation in flight gives up and the listing it showed is
// freed on a background thread.
void release_listing_in_background(kui::Context<MathChannelManager>& cx);

// The handle of the open scripts window.
struct MathChannelManagerWindow {
    std::optional<kui::WindowHandle> window;
    std::optional<kui::WeakEntity<MathChannelManager>> manager;
};

// The new scripts window: 860 x 620 (at least 600 x 360) at the 14 px font size and as much
// larger or smaller as the font size set, centred on the primary display when there is one.
kui::WindowOptions scripts_window_options(float font_size_px,
                                          const std::optional<kui::Bounds>& primary_display);

// Focuses the open scripts window, else opens one; its handle, or none when it cannot open.
std::optional<kui::WindowHandle> show_scripts_window(kui::App& app);
// Shows the window with the script in its editor; a script already open stays as it is.
void show_script_in_scripts_window(std::string path, std::string text, kui::App& app);
// Closes the open scripts window once the current event has been handled, asking nothing.
void close_scripts_window(kui::App& app);
// The program quits: the scripts window closes, unless its editor has unsaved edits or a save in
// flight. Then the window, brought to the front, stays until the editor has left: it asks "Save
// changes to this script?" with Save and Discard only, and a save in flight takes the window
// along once it has succeeded. The window that stays, if any.
std::optional<kui::WindowHandle> close_scripts_window_for_quit(kui::App& app);
// Ends the program as the person asked (the main window closed, Quit, a restart into an update):
// at once, or, while the scripts window asks about unsaved edits, once that window has closed;
// every other window closes meanwhile.
void quit_after_scripts_window(kui::App& app);
// Reads the library script in the background, then shows it in the window.
void open_library_script(std::string path, kui::App& app);
// Opens the script library's folder with the desktop's opener, on the background pool; the
// outcome is only logged (nothing to tell the user that the opener did not).
void open_script_folder(std::filesystem::path folder, kui::App& app);

}  // namespace kelvanor::desk
