#include "kelvanor-desk/shell/main_window.hpp"

#include <algorithm>
#include <cstdlib>

#include "kelvanor-desk-model/persistence/persistence_folders.hpp"
#include "kelvanor-desk-model/persistence/persistent_storage.hpp"
#include "kelvanor-desk/components/window_chrome/window_change_debounce.hpp"
#include "kelvanor-desk/scripts_window/scripts_window.hpp"
#include "orsolt-ui/theme/theme.hpp"
#include "shell/main_window_view.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {
namespace {

kui::Size at_least_minimum(kui::Size size, kui::Size minimum) {
    return {std::max(size.width, minimum.width), std::max(size.height, minimum.height)};
}

struct MainWindowPlaceEntity {
    kui::Entity<WindowPositionTracker> entity;
};

// Where the main window was left ("main_window_position"), bound when the window first opens and
// kept app-wide, so every later change of it is written. None without the persistent storage.
// A missing or undecodable stored value gives no place: the first-run options follow.
std::optional<kui::Entity<WindowPositionTracker>> main_window_place(kui::App& app) {
    if (const auto* held = app.try_global<MainWindowPlaceEntity>())
        return held->entity;
    if (!app.has_global<PersistentStorage>())
        return std::nullopt;
    auto entity = app.global_mut<PersistentStorage>().register_entity<WindowPositionTracker>(
        main_window_position_key, app);
    app.set_global(MainWindowPlaceEntity{entity});
    return entity;
}

std::optional<WindowPositionTracker> saved_position(kui::App& app) {
    const auto place = main_window_place(app);
    return place ? std::optional(place->read(app)) : std::nullopt;
}

kui::Bounds to_bounds(const WindowRestoreBounds& saved) {
    return {
        {static_cast<kui::Pixels>(saved.origin.x), static_cast<kui::Pixels>(saved.origin.y)},
        {static_cast<kui::Pixels>(saved.size.width), static_cast<kui::Pixels>(saved.size.height)}};
}

WindowRestoreBounds from_bounds(const kui::Bounds& bounds) {
    return {.origin = {.x = bounds.origin.x, .y = bounds.origin.y},
            .size = {.width = bounds.size.width, .height = bounds.size.height}};
}

}  // namespace

kui::Size main_window_minimum(kui::Pixels root_size) {
    return {root_size * 400 / 7, root_size * 250 / 7};
}

kui::WindowOptions main_window_options(const std::optional<WindowPositionTracker>& saved,
                                       const std::optional<kui::DisplayInfo>& primary,
                                       kui::Pixels root_size,
                                       const std::vector<kui::DisplayInfo>& connected) {
    kui::WindowOptions options;
    const kui::Size minimum = main_window_minimum(root_size);
    options.title = kui::SharedString(main_window_title);
    options.rem_size = root_size;
    options.minimum_size = minimum;
    options.size = main_window_default_size;
    options.decorations = kui::WindowDecorations::client;
    options.transparent_titlebar = true;
    // The same identifier as every other window of the program: the desktop groups them under
    // the program's entry.
    options.app_id = std::string(application_identifier);
    options.maximized = true;
    if (!saved || !saved->bounds) {
        if (primary && primary->bounds.size.width > 0 && primary->bounds.size.height > 0) {
            options.size = at_least_minimum(primary->bounds.size, minimum);
            options.position = primary->bounds.origin;
            options.display = primary->id;
        }
        return options;
    }
    const WindowBounds& placement = *saved->bounds;
    const kui::Bounds bounds = to_bounds(placement.bounds);
    options.size = at_least_minimum(bounds.size, minimum);
    options.position = bounds.origin;
    options.maximized = placement.state != WindowState::Windowed;
    if (saved->display && *saved->display <= UINT32_MAX) {
        const kui::DisplayId id{static_cast<std::uint32_t>(*saved->display)};
        if (std::ranges::any_of(connected, [&](const kui::DisplayInfo& d) { return d.id == id; }))
            options.display = id;
    }
    return options;
}

bool profiling_viewport() {
    const char* value = std::getenv("KELVANOR_PROFILE_ISOLATED");
    return value != nullptr && *value != '\0';
}

kui::WindowOptions profiling_window_options(kui::WindowOptions options) {
    options.size = profiling_viewport_size;
    options.maximized = false;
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
    const WindowState state = window.is_fullscreen()  ? WindowState::Fullscreen
                              : window.is_maximized() ? WindowState::Maximized
                                                      : WindowState::Windowed;
    tracker.bounds = WindowBounds{.state = state, .bounds = from_bounds(*bounds)};
    return tracker;
}

void remember_main_window_position(const kui::Window& window, kui::App& app) {
    WindowPositionTracker tracker = main_window_position(window);
    // A headless window has no place to remember.
    if (!tracker.bounds)
        return;
    // The binding writes the place on every notice, changed or not.
    if (const auto place = main_window_place(app))
        app.update(*place,
                   [&](WindowPositionTracker& state, kui::Context<WindowPositionTracker>& cx) {
                       state = std::move(tracker);
                       cx.notify();
                   });
}

std::expected<kui::WindowHandle, kui::UiError> open_main_window(kui::App& app,
                                                                root::RootNeighbours neighbours) {
    // The theme's root size is the font-size preference, applied before the window opens.
    const auto* theme = app.try_global<orsolt::ui::Theme>();
    kui::WindowOptions options =
        main_window_options(saved_position(app), app.primary_display(),
                            theme ? theme->font_size : main_window_rem_px, app.displays());
    if (profiling_viewport())
        options = profiling_window_options(std::move(options));
    auto handle = app.open_window(options, [&neighbours](kui::Window& window, kui::App& a) {
        return make_main_window_root(window, a, std::move(neighbours));
    });
    if (handle) {
        (void)app.update_window(*handle, [](kui::Window& window, kui::App&) {
            // Closing the main window ends the program, whatever other windows are open; the
            // program then saves as on any quit. Unsaved edits of the scripts window are asked
            // about first, and the program ends once they are saved or dropped.
            window.on_close([](kui::Window& closing, kui::App& a) {
                remember_main_window_position(closing, a);
                quit_after_scripts_window(a);
            });
            // Also once a move or resize has settled, so a program that ends without closing
            // the window still opens it there next time.
            debounce_window_changes(window, remember_main_window_position);
        });  // the window was just opened: it exists
    }
    return handle;
}

}  // namespace kelvanor::desk
