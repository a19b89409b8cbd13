#pragma once
// Two steps that run after the update that asked for them: opening the video panel in a window
// of its own, and telling the user that video navigation is busy.

#include "ui-framework/app.hpp"
#include "ui-framework/error.hpp"
#include "ui-framework/geometry.hpp"
#include "ui-framework/window_options.hpp"

#include <expected>
#include <optional>
#include <string_view>
#include <vector>

namespace kelvanor::desk {

// A window's last state, remembered between openings.
struct VideoWindowPlacement {
    enum class State { nothing, windowed, maximized, fullscreen };
    State state = State::nothing;
    kui::Bounds bounds;
    std::optional<kui::DisplayId> display;
};

// The displays as the platform reports them.
struct DisplayLayout {
    kui::Bounds primary;
    std::vector<kui::DisplayId> connected;
};

// The layout from the platform's display list: the primary display's bounds (the first display's
// when none is marked primary, empty bounds without any display) and every connected id.
DisplayLayout display_layout(const std::optional<kui::DisplayInfo>& primary,
                             const std::vector<kui::DisplayInfo>& displays);
DisplayLayout display_layout(const kui::App& app);

struct VideoWindowOptions {
    kui::WindowOptions window;
    bool maximized = false;
};

inline constexpr const char* video_window_title = "Kelvanor - Video Panel";
inline constexpr const char* video_window_app_id = "com.orsolt-telemetry.kelvanor";
inline constexpr const char* video_navigation_busy_text =
    "Video navigation is busy. Try again shortly.";

// The remembered windowed or maximised bounds, else (fullscreen or nothing remembered) 800 x 400
// at the 14 px root centred on the primary display (placed by the window manager when there is
// no display to centre on); at least 400 x 300 at the 14 px root. The remembered display only
// while it is still connected. A remembered maximised state opens the window maximised.
VideoWindowOptions video_window_options(const VideoWindowPlacement& tracker,
                                        float theme_font_size_px, const DisplayLayout& displays);

// What the pop-out needs of the video panel.
class VideoPanelWindows {
  public:
    virtual ~VideoPanelWindows() = default;
    virtual const VideoWindowPlacement& window_position() const = 0;
    // Opens the window with the video view in it.
    virtual std::expected<kui::WindowHandle, kui::UiError> open_window(
        const VideoWindowOptions& options, kui::App& app) = 0;
    virtual void set_window(kui::WindowHandle handle) = 0;
};

// Opens on the displays connected now. A failure to open is dropped: the panel simply stays
// where it is.
void open_video_window(kui::App& app, VideoPanelWindows& panel);

// Pushes the notice into the first window's notification layer; with no window, or one that can
// no longer be updated, nothing happens.
void notify_video_navigation_busy(kui::App& app);

}  // namespace kelvanor::desk
