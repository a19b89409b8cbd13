/*
 * Decides when the controls over a video are shown, fade and disappear. The pointer functions only
 * record where the pointer is and what a drag means; refresh_overlay_activity then shows the
 * controls if needed and runs overlay_tick, which decides on hiding. The returned step tells the
 * caller whether something changed, whether to start a fade and after what time to tick again. A
 * fade ends through finish_overlay_fade, which checks the generation.
 */
#include "kelvanor-desk/video/overlay_controls.hpp"

#include <algorithm>

namespace kelvanor::desk {
namespace {

bool pointer_in(const OverlayControls& overlay, const OverlayRect& rect) {
    // The last coordinates stay stored after the pointer leaves, so pointer_known has to be tested
    // with them.
    return overlay.pointer_known && rect.contains(overlay.pointer_x, overlay.pointer_y);
}

bool slider_open(const OverlayControls& overlay) {
    return overlay.volume_open || overlay.speed_open;
}

OverlayStep fade_out(OverlayControls& overlay, kui::Instant now, bool reduced_motion) {
    if (reduced_motion) {
        // Reduced motion goes straight to hidden and sets no start_fade, so there is no fade to
        // finish later.
        overlay.visibility = OverlayVisibility::hidden;
        return {.changed = true};
    }
    overlay.visibility = OverlayVisibility::hiding;
    overlay.changed_at = now;
    return {.changed = true, .start_fade = true};
}

}  // namespace

void overlay_press(OverlayControls& overlay, float x, float y) {
    overlay.pointer_x = x;
    overlay.pointer_y = y;
    overlay.pointer_known = true;
    // While a volume or speed slider is open, a press anywhere counts as on the controls, so
    // dragging from it does not hide them.
    overlay.press_on_controls = overlay.visibility == OverlayVisibility::shown &&
                                (overlay.bar.contains(x, y) || slider_open(overlay));
    overlay.pointer_held = false;
    overlay.hide_now = false;
}

void overlay_move(OverlayControls& overlay, float x, float y, bool button_held) {
    overlay.pointer_x = x;
    overlay.pointer_y = y;
    overlay.pointer_known = true;
    overlay.pointer_held = button_held;
    // A drag across the video that did not start on the controls wants the picture clear.
    overlay.hide_now = button_held && !overlay.press_on_controls;
}

void overlay_leave(OverlayControls& overlay) {
    overlay.pointer_known = false;
    overlay.pointer_held = false;
    overlay.hide_now = false;
}

OverlayStep refresh_overlay_activity(OverlayControls& overlay, kui::Instant now, bool playing,
                                     bool reduced_motion) {
    bool shown_anew = false;
    if (pointer_in(overlay, overlay.area) && !overlay.hide_now && !overlay.suppressed) {
        overlay.last_activity = now;
        if (overlay.visibility != OverlayVisibility::shown) {
            overlay.visibility = OverlayVisibility::shown;
            // Marks a new showing, so that the end of an earlier fade cannot hide it: a fade begun
            // at generation 4 finishes without effect once the pointer's return has made it 5.
            ++overlay.generation;
            overlay.changed_at = now;
            shown_anew = true;
        }
    }
    OverlayStep step = overlay_tick(overlay, now, playing, reduced_motion);
    step.changed = step.changed || shown_anew;
    // A running auto-hide needs no second wake-up, so the wish for one is dropped.
    if (overlay.auto_hide_running)
        step.again.reset();
    return step;
}

OverlayStep overlay_tick(OverlayControls& overlay, kui::Instant now, bool playing,
                         bool reduced_motion) {
    if (overlay.visibility != OverlayVisibility::shown)
        return {};
    const bool keep =
        overlay.pointer_held || pointer_in(overlay, overlay.bar) || slider_open(overlay);
    if (keep)
        overlay.last_activity = now;
    const kui::Duration idle = now - overlay.last_activity;
    // Must come before the keep cases: the drag that sets hide_now also sets pointer_held, which
    // would otherwise hold the controls up.
    if (overlay.hide_now) {
        overlay.visibility = OverlayVisibility::hidden;
        return {.changed = true};
    }
    if (overlay.suppressed)
        return fade_out(overlay, now, reduced_motion);
    if (keep)
        return {.again = playing ? std::optional<kui::Duration>(overlay_idle_limit) : std::nullopt};
    if (pointer_in(overlay, overlay.area)) {
        if (!playing)
            return {};
        if (idle >= overlay_idle_limit)
            return fade_out(overlay, now, reduced_motion);
        // Only the rest of the idle time is waited for; it is above zero because the limit was
        // tested just before.
        return {.again = kui::Duration(overlay_idle_limit) - idle};
    }
    return fade_out(overlay, now, reduced_motion);
}

bool finish_overlay_fade(OverlayControls& overlay, std::uint64_t generation) {
    if (overlay.visibility != OverlayVisibility::hiding || overlay.generation != generation)
        return false;
    overlay.visibility = OverlayVisibility::hidden;
    return true;
}

float overlay_opacity(const OverlayControls& overlay, kui::Instant now, kui::Duration disclosure,
                      bool reduced_motion) {
    if (overlay.visibility == OverlayVisibility::hidden)
        return 0.0F;
    const bool shown = overlay.visibility == OverlayVisibility::shown;
    if (reduced_motion || disclosure <= kui::Duration::zero())
        return shown ? 1.0F : 0.0F;
    // Linear from the last change: 50 ms into a 200 ms fade t is 0.25, so controls being hidden
    // have opacity 0.75.
    const double t = std::clamp(std::chrono::duration<double>(now - overlay.changed_at).count() /
                                    std::chrono::duration<double>(disclosure).count(),
                                0.0, 1.0);
    return static_cast<float>(shown ? t : 1.0 - t);
}

}  // namespace kelvanor::desk
