#include "kelvanor-desk/shell/main_window.hpp"

#include <algorithm>

#include "kelvanor-desk/main/preferences_store.hpp"
#include "shell/main_window_view.hpp"
#include "telemetry-lib/util/log.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {
namespace {

kui::Size at_least_minimum(kui::Size size) {
    return {std::max(size.width, main_window_minimum_size.width),
            std::max(size.height, main_window_minimum_size.height)};
}

std::optional<WindowPositionTracker> saved_position(PreferencesStore* preferences) {
    if (preferences == nullptr) {
        return std::nullopt;
    }
    auto stored = preferences->read(main_window_position_key);
    if (!stored) {
        return std::nullopt;
    }
    auto tracker = window_position_from_json(*stored);
    if (!tracker) {
        telemetry::module_logger("kelvanor_desk")
            ->warn("Ignoring the stored main window position: {}", tracker.error());
        return std::nullopt;
    }
    return *tracker;
}

}  // namespace

kui::WindowOptions main_window_options(const std::optional<WindowPositionTracker>& saved) {
    kui::WindowOptions options;
    options.title = kui::SharedString(main_window_title);
    options.rem_size = main_window_rem_px;
    options.minimum_size = main_window_minimum_size;
    options.size = main_window_default_size;
    options.decorations = kui::WindowDecorations::client;
    options.transparent_titlebar = true;
    options.maximized = true;
    if (!saved || !saved->bounds) {
        return options;
    }
    const WindowPlacement& placement = *saved->bounds;
    options.size = at_least_minimum(placement.bounds.size);
    options.position = placement.bounds.origin;
    options.maximized = placement.state != WindowState::windowed;
    if (saved->display) {
        options.display = kui::DisplayId{*saved->display};
    }
    return options;
}

WindowPositionTracker main_window_position(const kui::Window& window) {
    WindowPositionTracker tracker;
    if (auto display = window.display()) {
        tracker.display = display->value;
    }
    const auto bounds = window.screen_bounds();
    if (!bounds) {
        return tracker;
    }
    const WindowState state = window.is_fullscreen()  ? WindowState::fullscreen
                              : window.is_maximized() ? WindowState::maximized
                                                      : WindowState::windowed;
    tracker.bounds = WindowPlacement{state, *bounds};
    return tracker;
}

void remember_main_window_position(const kui::Window& window, PreferencesStore& preferences) {
    const WindowPositionTracker tracker = main_window_position(window);
    if (tracker.bounds) {  // a headless window has no place to remember
        preferences.write(main_window_position_key, window_position_to_json(tracker));
    }
}

std::expected<kui::WindowHandle, kui::UiError> open_main_window(kui::App& app,
                                                                PreferencesStore* preferences,
                                                                root::RootNeighbours neighbours) {
    const kui::WindowOptions options = main_window_options(saved_position(preferences));
    auto handle = app.open_window(options, [&neighbours](kui::Window& window, kui::App& a) {
        return make_main_window_root(window, a, std::move(neighbours));
    });
    if (handle && preferences != nullptr) {
        (void)app.update_window(*handle, [preferences](kui::Window& window, kui::App&) {
            window.on_close([preferences](kui::Window& closing, kui::App&) {
                remember_main_window_position(closing, *preferences);
            });
        });  // the window was just opened: it exists
    }
    return handle;
}

}  // namespace kelvanor::desk
