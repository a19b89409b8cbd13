/*
 * Works out the position, size and display for a video window, opens it through its panel, and
 * shows a warning notice when navigation is busy. The placement functions compute only from the
 * values passed in: the tracked placement, the theme's font size and a snapshot of the displays.
 * open_video_window reads those values from the running app, hands the resulting options to the
 * panel and gives it the new window's handle. The notice takes a separate path that runs as a
 * deferred call and uses none of the placement data.
 */
#include "kelvanor-desk/video/video_window.hpp"

#include "orsolt-ui/notification/notification.hpp"
#include "orsolt-ui/root/root.hpp"
#include "orsolt-ui/theme/theme.hpp"

#include "ui-framework/window.hpp"

#include <algorithm>

namespace kelvanor::desk {

namespace {

// The sizes below hold at this font size; at_font_size scales them to the theme's.
constexpr float root_px = 14;
constexpr kui::Size default_size_at_root{800, 400};
constexpr kui::Size minimum_size_at_root{400, 300};

// Both sides grow by the same factor, so the proportions stay. At a font size of 21, 800 by 400
// becomes 1200 by 600.
kui::Size at_font_size(kui::Size at_root, float font_size_px) {
    return {font_size_px * at_root.width / root_px, font_size_px * at_root.height / root_px};
}

// In any other state the tracked bounds are ignored and the window opens at its default size.
bool remembers_placement(const VideoWindowPlacement& tracker) {
    return tracker.state == VideoWindowPlacement::State::windowed ||
           tracker.state == VideoWindowPlacement::State::maximized;
}

// The tracked display may be gone by now. An id that is not among the connected ones gives
// nullopt, so the window options never name a display missing from the snapshot.
std::optional<kui::DisplayId> connected_display(const VideoWindowPlacement& tracker,
                                                const DisplayLayout& displays) {
    if (!tracker.display)
        return std::nullopt;
    const bool connected = std::find(displays.connected.begin(), displays.connected.end(),
                                     *tracker.display) != displays.connected.end();
    return connected ? tracker.display : std::nullopt;
}

}  // namespace

// Without a primary display the first listed one stands in. With neither, the primary bounds keep
// their default value.
DisplayLayout display_layout(const std::optional<kui::DisplayInfo>& primary,
                             const std::vector<kui::DisplayInfo>& displays) {
    DisplayLayout out;
    if (primary)
        out.primary = primary->bounds;
    else if (!displays.empty())
        out.primary = displays.front().bounds;
    for (const kui::DisplayInfo& d : displays)
        out.connected.push_back(d.id);
    return out;
}

DisplayLayout display_layout(const kui::App& app) {
    return display_layout(app.primary_display(), app.displays());
}

VideoWindowOptions video_window_options(const VideoWindowPlacement& tracker,
                                        float theme_font_size_px, const DisplayLayout& displays) {
    VideoWindowOptions out;
    kui::WindowOptions& window = out.window;
    // Both remembered states pass on the tracked bounds, so a maximized window gets a position and
    // size as well as the flag.
    if (remembers_placement(tracker)) {
        window.position = tracker.bounds.origin;
        window.size = tracker.bounds.size;
        out.maximized = tracker.state == VideoWindowPlacement::State::maximized;
    } else {
        window.size = at_font_size(default_size_at_root, theme_font_size_px);
        // Without a display to centre on, the window manager places the window.
        if (displays.primary.size.width > 0 && displays.primary.size.height > 0) {
            // On a 1920 by 1080 display at the origin, with a font size of 14, the centre is (960,
            // 540) and the 800 by 400 window starts at (560, 340).
            const kui::Point centre = displays.primary.center();
            window.position =
                kui::Point{centre.x - window.size.width / 2, centre.y - window.size.height / 2};
        }
    }
    window.maximized = out.maximized;
    // Set for both branches: a tracker without remembered bounds can still name its display.
    window.display = connected_display(tracker, displays);
    window.minimum_size = at_font_size(minimum_size_at_root, theme_font_size_px);
    // The window draws the kit's own title bar; the title still names it in the system's window
    // list and task bar.
    window.title = video_window_title;
    window.transparent_titlebar = true;
    window.app_id = video_window_app_id;
    return out;
}

void open_video_window(kui::App& app, VideoPanelWindows& panel) {
    const float font_size = orsolt::ui::Theme::global(app).font_size;
    const VideoWindowOptions options =
        video_window_options(panel.window_position(), font_size, display_layout(app));
    // When opening fails, the panel is given no handle and the error is dropped here.
    std::expected<kui::WindowHandle, kui::UiError> opened = panel.open_window(options, app);
    if (opened)
        panel.set_window(*opened);
}

void notify_video_navigation_busy(kui::App& app) {
    // Asked from inside the panel's update: the notice follows once that update is over.
    app.defer([](kui::App& a) {
        // The list is read inside the deferred call, so it shows the windows open at that moment.
        // With none open, no notice appears.
        const std::vector<kui::WindowHandle> windows = a.windows();
        if (windows.empty())
            return;
        // A window closing meanwhile is no failure to report.
        (void)a.update_window(windows.front(), [](kui::Window& window, kui::App& held) {
            orsolt::ui::Root::update(
                window, held, [](orsolt::ui::Root& root, kui::Window& w, auto& cx) {
                    root.push_notification(orsolt::ui::Notification::make()
                                               .with_kind(orsolt::ui::NotificationKind::Warning)
                                               .with_message(video_navigation_busy_text),
                                           w, cx);
                });
        });
    });
}

}  // namespace kelvanor::desk
