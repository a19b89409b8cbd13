/*
 * Computes which part of a stint's x range is in view as the user zooms, scrolls or drags.
 * Zooming, scrolling and panning each derive a new start and span from the geometry passed in,
 * then go through one function that fits them into the full range. An empty optional means the
 * whole range is shown, and input that can't be used returns the current window unchanged.
 */
#include "kelvanor-desk/widgets/stint/stint_navigation.hpp"

#include <algorithm>
#include <cmath>

namespace kelvanor::desk {

namespace {

constexpr double lines_per_span = 30.0;
constexpr double zoom_per_pixel = 0.002;

double span_of(const StintRange& range) {
    return range.second - range.first;
}

}  // namespace

StintRange shown_stint_range(const StintRange& full, const std::optional<StintRange>& window) {
    if (!window)
        return full;
    // The length is capped before the start is clamped, so a window past an edge slides back
    // without shrinking: {90, 120} in a full range of {0, 100} becomes {70, 100}.
    const double span = std::min(window->second - window->first, full.second - full.first);
    if (!(span > 0.0) || !std::isfinite(span))
        return full;
    const double start = std::clamp(window->first, full.first, full.second - span);
    return {start, start + span};
}

std::optional<StintRange> stint_visible_window(const StintRange& full, double start, double span) {
    const double full_span = span_of(full);
    if (std::isnan(span))
        span = full_span;
    // An infinite span becomes the full one here, while a zero or negative span falls through to
    // the empty result below.
    span = std::min(span, full_span);
    if (!(span > 0.0) || !std::isfinite(span))
        return std::nullopt;
    const double clamped =
        std::isnan(start) ? full.first : std::clamp(start, full.first, full.second - span);
    const StintRange window{clamped, clamped + span};
    if (window == full)
        return std::nullopt;
    return window;
}

// Keeps the value under the pointer in place. With {20, 60} visible over 400 px, a pointer 100 px
// in is at 30; factor 2 gives {25, 45}, where 30 is still a quarter of the way in.
std::optional<StintRange> zoom_stint_window(const StintTraceGeometry& geometry,
                                            const std::optional<StintRange>& window, double factor,
                                            float pointer_x) {
    const double span = span_of(geometry.visible);
    if (!(factor > 0.0) || !std::isfinite(factor) || !(span > 0.0) || !std::isfinite(span) ||
        !(geometry.width > 0.0F))
        return window;
    const double from_left_px = static_cast<double>(pointer_x) - geometry.left;
    const double p = geometry.visible.first + from_left_px / geometry.width * span;
    const double start = p - (p - geometry.visible.first) / factor;
    return stint_visible_window(geometry.full, start, span / factor);
}

std::optional<StintRange> scroll_stint_window(const StintTraceGeometry& geometry,
                                              const std::optional<StintRange>& window,
                                              const StintWheel& wheel) {
    const double scale = wheel.lines ? wheel.line_height_px : 1.0;
    const double px = wheel.dx * scale;
    const double py = wheel.dy * scale;
    const double dominant = std::abs(px) > std::abs(py) ? px : py;
    const auto zoom = [&] {
        // A dominant movement of 100 px gives factor 1.2, so positive deltas narrow the window.
        return zoom_stint_window(geometry, window, 1.0 + zoom_per_pixel * dominant,
                                 wheel.pointer_x);
    };
    if (wheel.command)
        return zoom();
    const double span = span_of(geometry.visible);
    double shift = 0.0;
    if (wheel.lines) {
        const bool sideways = std::abs(wheel.dx) > std::abs(wheel.dy);
        if (!sideways && !wheel.shift && !wheel.wheel_pans)
            return zoom();
        const double turn = sideways ? wheel.dx : wheel.dy;
        // Three lines move a tenth of the visible span, and one event moves at most one whole
        // span.
        shift = std::clamp(turn / lines_per_span, -1.0, 1.0) * span;
    } else {
        if (!(geometry.width > 0.0F))
            return window;
        // Pixel deltas pan by their horizontal part only; a purely vertical one gives zero and
        // leaves the window as it is.
        shift = wheel.dx / static_cast<double>(geometry.width) * span;
    }
    if (!std::isfinite(shift) || shift == 0.0)
        return window;
    return stint_visible_window(geometry.full, geometry.visible.first - shift, span);
}

std::optional<StintRange> pan_stint_window(const StintTraceGeometry& geometry,
                                           const std::optional<StintRange>& window,
                                           const StintRange& at_press, float pressed_x,
                                           float pointer_x) {
    if (!(geometry.width > 0.0F))
        return window;
    // Measured from the range at the press, not the current one, so successive moves of one drag
    // don't add up.
    const double span = span_of(at_press);
    const double moved_px = static_cast<double>(pointer_x) - pressed_x;
    const double shift = -moved_px / geometry.width * span;
    if (!std::isfinite(shift))
        return window;
    return stint_visible_window(geometry.full, at_press.first + shift, span);
}

}  // namespace kelvanor::desk
