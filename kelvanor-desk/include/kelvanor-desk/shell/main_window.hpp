#pragma once
// The main window "Kelvanor": maximised on the first run, then where it was left (kept under
// "main_window_position"), never smaller than 800 x 500 at a rem of 14 px (in proportion at the
// other font sizes). It draws its own title
// bar; its body belongs to the root view, whose page area says so while no page is shown.

#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "kelvanor-desk-model/state/persisted_entities.hpp"
#include "kelvanor-desk-model/util/program_texts.hpp"
#include "kelvanor-desk/root/root_neighbours.hpp"
#include "ui-framework/app.hpp"
#include "ui-framework/window_options.hpp"

namespace kelvanor::desk {

class PersistentStorage;

inline constexpr kui::Pixels main_window_rem_px = 14;
// 400/7 by 250/7 root sizes: 800 x 500 at 14 px.
kui::Size main_window_minimum(kui::Pixels root_size);
// Where a maximised first run restores to.
inline constexpr kui::Size main_window_default_size{1280, 800};

// The options of the main window, from where it was left. The first run (nothing saved) opens
// maximised, and covers the primary display even where nothing carries out the maximising (a
// display without a window manager). The saved display is asked for only while it is among the
// `connected` ones; otherwise the saved bounds go to the framework's default display.
kui::WindowOptions main_window_options(const std::optional<WindowPositionTracker>& saved,
                                       const std::optional<kui::DisplayInfo>& primary = {},
                                       kui::Pixels root_size = main_window_rem_px,
                                       const std::vector<kui::DisplayInfo>& connected = {});

// With KELVANOR_PROFILE_ISOLATED set, the program runs for profiling: the main window always
// opens at one fixed 1920 x 1080 size, and nothing checks for updates.
inline constexpr kui::Size profiling_viewport_size{1920, 1080};
bool profiling_viewport();
// The main window's options in that mode: the fixed size, windowed, wherever it was left.
kui::WindowOptions profiling_window_options(kui::WindowOptions options);

// Where the window is now, as it is stored.
WindowPositionTracker main_window_position(const kui::Window& window);

// Opens the main window where the persistent storage says it was left (the persisted entity of
// "main_window_position", bound at the first opening), and stores its position again when it
// closes. Without the storage global nothing is remembered. The files panel and the pages go into
// the root view.
std::expected<kui::WindowHandle, kui::UiError> open_main_window(
    kui::App& app, root::RootNeighbours neighbours = {});

// Takes where the window is now into the "main_window_position" entity, whose binding writes it
// (nothing for a headless window or without the storage).
void remember_main_window_position(const kui::Window& window, kui::App& app);

}  // namespace kelvanor::desk
