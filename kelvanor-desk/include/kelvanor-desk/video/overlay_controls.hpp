#pragma once
// When the video panel's playback controls show over the video. The bar shows on pointer
// activity over the video area and stays while the pointer rests on it, a button is held or the
// video is paused; during playback it fades out 3 s after the last movement, and at once when
// the pointer leaves the video or a drag starts outside the controls. Fading takes the design
// system's disclosure time; with reduced motion the bar disappears at once.
//
// Only rules live here: the panel feeds in pointer events and the clock, and runs the waits the
// rules ask for (the next evaluation, the end of a fade).

#include <chrono>
#include <cstdint>
#include <optional>

#include "ui-framework/clock.hpp"

namespace kelvanor::desk {

inline constexpr std::chrono::seconds overlay_idle_limit{3};

enum class OverlayVisibility : std::uint8_t { shown, hiding, hidden };

struct OverlayRect {
    float x = 0, y = 0, width = 0, height = 0;
    // x <= px < x + width and y <= py < y + height.
    bool contains(float px, float py) const {
        return x <= px && px < x + width && y <= py && py < y + height;
    }
};

struct OverlayControls {
    OverlayVisibility visibility = OverlayVisibility::hidden;
    kui::Instant changed_at{};
    kui::Instant last_activity{};
    // One more each time the bar shows again, so a fade begun before knows it is stale.
    std::uint64_t generation = 0;
    bool pointer_known = false;
    float pointer_x = 0, pointer_y = 0;
    OverlayRect area{};                            // the video area, in window coordinates
    OverlayRect bar{};                             // the control bar, once laid out
    bool volume_open = false, speed_open = false;  // a control's slider is open
    bool pointer_held = false;
    bool press_on_controls = false;
    bool hide_now = false;
    bool suppressed = false;
    bool auto_hide_running = false;
};

// What an evaluation asks of the panel.
struct OverlayStep {
    bool changed = false;                  // the visibility changed: redraw
    bool start_fade = false;               // wait the disclosure time, then end the fade
    std::optional<kui::Duration> again{};  // evaluate again after this long
};

// Pointer events over the panel (window coordinates); each is followed by
// refresh_overlay_activity.
void overlay_press(OverlayControls& overlay, float x, float y);
void overlay_move(OverlayControls& overlay, float x, float y, bool button_held);
void overlay_leave(OverlayControls& overlay);

// Shows the bar on activity over the video, then evaluates. `again` is set only when an
// auto-hide loop must start (none runs yet); the caller marks it running.
OverlayStep refresh_overlay_activity(OverlayControls& overlay, kui::Instant now, bool playing,
                                     bool reduced_motion);
// One evaluation of the rules.
OverlayStep overlay_tick(OverlayControls& overlay, kui::Instant now, bool playing,
                         bool reduced_motion);
// The end of a fade begun under `generation`: hidden, unless the bar showed again meanwhile.
bool finish_overlay_fade(OverlayControls& overlay, std::uint64_t generation);

// 0 to 1: how far the bar has faded in (shown) or is still visible (hiding).
float overlay_opacity(const OverlayControls& overlay, kui::Instant now, kui::Duration disclosure,
                      bool reduced_motion);

}  // namespace kelvanor::desk
