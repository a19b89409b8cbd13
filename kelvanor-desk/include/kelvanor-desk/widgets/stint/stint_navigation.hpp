#pragma once
// Navigation of the stint widget's trace view: the zoomed or panned window on the x axis, moved
// by the wheel (a sideways turn, or Shift, pans by a thirtieth of the span per line; other turns,
// and Ctrl with any wheel, zoom at the pointer), a trackpad's sideways swipe, a pinch and a right
// drag. The window never leaves the full range and is absent while the whole stint is in view.

#include <optional>

#include "kelvanor-desk/widgets/stint/stint_scales.hpp"

namespace kelvanor::desk {

// What the last trace paint drew: the graph's left edge and width and the full and visible
// ranges.
struct StintTraceGeometry {
    float left = 0.0F;
    float width = 0.0F;
    StintRange full{};
    StintRange visible{};
};

// The window for a new start and span, kept inside the full range; none for the full range.
std::optional<StintRange> stint_visible_window(const StintRange& full, double start, double span);

// The range the graph shows: the zoomed window kept inside the full range, or the full range
// without a window (or with one of no usable width).
StintRange shown_stint_range(const StintRange& full, const std::optional<StintRange>& window);

struct StintWheel {
    double dx = 0.0;
    double dy = 0.0;
    bool lines = true;  // a mouse wheel; false for a trackpad's pixels
    double line_height_px = 16.0;
    bool command = false;
    bool shift = false;
    bool wheel_pans = false;  // the setting that makes a vertical wheel move sideways
    float pointer_x = 0.0F;
};

// The window after a wheel event; the current window when the event changes nothing.
std::optional<StintRange> scroll_stint_window(const StintTraceGeometry& geometry,
                                              const std::optional<StintRange>& window,
                                              const StintWheel& wheel);

// The window after zooming by `factor` around the pointer.
std::optional<StintRange> zoom_stint_window(const StintTraceGeometry& geometry,
                                            const std::optional<StintRange>& window, double factor,
                                            float pointer_x);

// The window after a drag from `pressed_x` (when the visible range was `at_press`) to `pointer_x`.
std::optional<StintRange> pan_stint_window(const StintTraceGeometry& geometry,
                                           const std::optional<StintRange>& window,
                                           const StintRange& at_press, float pressed_x,
                                           float pointer_x);

}  // namespace kelvanor::desk
