#pragma once
// The playback control bar that floats over the video tiles: the cursor's place in the selected
// laps (times above a progress track that seeks when pressed or dragged), then mute, previous
// frame, play or pause, next frame and the playback speed (its button resets it to 1x). Resting
// the pointer on the mute or the speed button opens its slider above it.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "kelvanor-desk-model/state/cursor.hpp"
#include "kelvanor-desk/video/overlay_controls.hpp"
#include "orsolt-ui/slider/slider_state.hpp"
#include "ui-framework/element.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {

// What a drag that starts on the progress track carries: the panel whose cursor it moves.
struct ProgressBarDrag {
    kui::EntityId panel = 0;
};

// The volume and speed sliders the bar opens, and where it tells whether each is open.
struct OverlaySliders {
    kui::Entity<orsolt::ui::SliderState> volume;
    kui::Entity<orsolt::ui::SliderState> speed;
    std::shared_ptr<bool> volume_open;
    std::shared_ptr<bool> speed_open;
};

struct OverlayBarModel {
    kui::EntityId panel = 0;
    float opacity = 1.0F;
    bool hiding = false;  // a fading bar takes no clicks
    bool playing = false;
    bool muted = false;
    float volume = 1.0F;
    float speed = 1.0F;
    double position = 0.0;
    std::optional<AxisRange> range{};  // the cursor's extent over the selected laps
    CursorAxis axis = CursorAxis::time;
    float inset = 0.0F;  // from the content box's left, right and bottom edges
};

struct OverlayBarActions {
    std::function<void(kui::App&)> toggle_mute;
    std::function<void(kui::App&)> previous_frame;
    std::function<void(kui::App&)> toggle_playing;
    std::function<void(kui::App&)> next_frame;
    std::function<void(kui::App&)> reset_speed;
    // The pointer's x over the progress track, with the track's left edge and width.
    std::function<void(float x, float track_x, float track_width, kui::App&)> seek;
    // Where the bar was laid out, in window coordinates.
    std::function<void(OverlayRect)> laid_out;
    // The pointer over the bar, which hides the video area's own pointer listeners.
    std::function<void(float x, float y, kui::App&)> pointer_pressed;
    std::function<void(float x, float y, bool button_held, kui::App&)> pointer_moved;
};

kui::AnyElement video_overlay_bar(const OverlayBarModel& model, OverlayBarActions actions,
                                  const OverlaySliders& sliders, kui::Window& window,
                                  kui::App& app);

// "123 m" on a distance axis, "12.345 s" on lap time; an em dash without a range.
std::string progress_text(std::optional<double> value, CursorAxis axis);
// The progress track's filled share: 0 without a range or for one shorter than 1e-6.
double progress_fraction(double position, const std::optional<AxisRange>& range);
// The cursor position under x on a track, or none when the track or the range cannot seek.
std::optional<double> seek_position(float x, float track_x, float track_width,
                                    const std::optional<AxisRange>& range);
// The mute button's icon asset for the mute flag and volume.
const char* volume_icon(bool muted, float volume);
// "1.25x".
std::string speed_text(float speed);

// The part of a tile shaded behind the bar, so the controls read on any picture: the tile's
// whole width, from the bar's top down to the bar's bottom plus the inset, rounded up to a
// whole device pixel, all within the tile; none when nothing of the bar lies over the tile.
std::optional<OverlayRect> shade_band(OverlayRect tile, OverlayRect bar, float inset, float scale);

// A tile's shade: painted behind the bar where `bar` says it was laid out this frame, in the
// app colour at 0.9 of the bar's opacity; nothing while `bar` holds no bounds yet.
kui::AnyElement tile_shade(std::shared_ptr<const OverlayRect> bar, float opacity, float inset);

}  // namespace kelvanor::desk
