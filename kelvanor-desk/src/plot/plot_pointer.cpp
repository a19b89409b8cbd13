#include "kelvanor-desk/plot/plot_pointer.hpp"

#include <algorithm>
#include <cmath>

namespace kelvanor::desk {

namespace {

// One notch of a mouse wheel pans by this fraction of the visible span (1/30); 30 or more lines
// pan by the whole span.
constexpr double lines_per_span = 30.0;
// A trackpad's horizontal movement below this many pixels is jitter, not a pan.
constexpr float min_pixel_pan = 0.1F;
// The zoom factor of a wheel movement of r pixels is 1 + 0.002 r.
constexpr double zoom_per_pixel = 0.002;

bool is_usable_span(double span) {
    return std::isnormal(span) && span > 0.0;
}

double span_of(VisibleXRange range) {
    return range.max - range.min;
}

// The range divided by `factor` around `anchor`, so the value under the pointer stays in place.
std::optional<VisibleXRange> zoom_around(VisibleXRange range, double anchor, double factor) {
    if (!std::isfinite(anchor))
        return std::nullopt;
    const double span = span_of(range);
    const double new_span = span / factor;
    const double start = anchor - (anchor - range.min) / span * new_span;
    return VisibleXRange{start, start + new_span};
}

VisibleXRange shifted(VisibleXRange range, double shift) {
    return {range.min - shift, range.max - shift};
}

bool pans_instead_of_zooming(const kui::ScrollWheelEvent& event, const PlotWheelInput& input) {
    if (event.delta.kind == kui::ScrollDelta::Kind::pixels)
        return true;
    const kui::Point d = event.delta.delta;
    return std::fabs(d.x) > std::fabs(d.y) || event.modifiers.shift || input.wheel_scrolls;
}

std::optional<VisibleXRange> pan_by_lines(kui::Point lines, VisibleXRange range) {
    const double span = span_of(range);
    if (!is_usable_span(span))
        return std::nullopt;
    const double count = std::fabs(lines.x) > std::fabs(lines.y) ? lines.x : lines.y;
    if (count == 0.0 || !std::isfinite(count))
        return std::nullopt;
    return shifted(range, span * std::clamp(count / lines_per_span, -1.0, 1.0));
}

std::optional<VisibleXRange> pan_by_pixels(kui::Point pixels, VisibleXRange range,
                                           PlotSurface surface) {
    const double span = span_of(range);
    if (!std::isnormal(surface.width) || std::fabs(pixels.x) < min_pixel_pan ||
        !is_usable_span(span))
        return std::nullopt;
    return shifted(range, span * pixels.x / surface.width);
}

std::optional<VisibleXRange> wheel_zoom(const kui::ScrollWheelEvent& event,
                                        const PlotWheelInput& input, VisibleXRange range,
                                        PlotSurface surface) {
    const kui::Point d = event.delta.pixel_delta(input.line_height);
    const double r = std::fabs(d.x) > std::fabs(d.y) ? d.x : d.y;
    const double f = 1.0 + zoom_per_pixel * r;
    if (zoom_per_pixel * r == 0.0 || !std::isfinite(f) || !(f > 0.0) ||
        !is_usable_span(span_of(range)))
        return std::nullopt;
    return zoom_around(range, pointer_x_value(range, surface, event.position.x), f);
}

}  // namespace

double pointer_x_value(VisibleXRange range, PlotSurface surface, float x) {
    return range.min + span_of(range) * (x - surface.left) / surface.width;
}

PlotClickOutcome plot_click(const PlotClickInput& input, PlotSurface surface, float x) {
    if (input.suppress_next_click)
        return {.action = PlotClickAction::consume_suppressed};
    if (input.has_selected_range)
        return {.action = PlotClickAction::clear_range};
    if (!input.range)
        return {};
    return {.action = PlotClickAction::set_cursor,
            .cursor_x = pointer_x_value(*input.range, surface, x)};
}

std::optional<CursorHover> plot_hover_after_move(const CursorHover& hover,
                                                 const PlotMoveInput& input, PlotSurface surface,
                                                 float x) {
    const bool owned = hover.owner == input.plot_id;
    // Positions compare in total order, so a pointer at NaN is never inside.
    const bool inside = !input.button_pressed && !input.dragging && input.range &&
                        std::isgreaterequal(x, surface.left) &&
                        std::islessequal(x, surface.left + surface.width);
    if (!inside) {
        if (!owned)
            return std::nullopt;
        return CursorHover{.owner = std::nullopt, .x = hover.x};
    }
    const double value = pointer_x_value(*input.range, surface, x);
    // A NaN never equals the stored value, so it always counts as a change.
    if (owned && value == hover.x)
        return std::nullopt;
    return CursorHover{.owner = input.plot_id, .x = value};
}

std::optional<VisibleXRange> plot_wheel(const kui::ScrollWheelEvent& event,
                                        const PlotWheelInput& input, PlotSurface surface) {
    if (!input.range)
        return std::nullopt;
    if (event.modifiers.control || !pans_instead_of_zooming(event, input))
        return wheel_zoom(event, input, *input.range, surface);
    if (event.delta.kind == kui::ScrollDelta::Kind::pixels)
        return pan_by_pixels(event.delta.delta, *input.range, surface);
    return pan_by_lines(event.delta.delta, *input.range);
}

std::optional<VisibleXRange> plot_pinch(float magnification_delta, float pointer_x,
                                        std::optional<VisibleXRange> range, PlotSurface surface) {
    if (magnification_delta == 0.0F || !range)
        return std::nullopt;
    const double k = 1.0 + static_cast<double>(magnification_delta);
    // A negative factor would turn the visible range round (its end before its start), and
    // every later pan or zoom refuses such a range: the gesture is ignored instead.
    if (!std::isnormal(k) || k < 0.0 || !is_usable_span(span_of(*range)))
        return std::nullopt;
    return zoom_around(*range, pointer_x_value(*range, surface, pointer_x), k);
}

std::optional<VisibleXRange> plot_drag_pan(const PlotPanDrag& drag, float pointer_x,
                                           std::optional<VisibleXRange> range,
                                           PlotSurface surface) {
    if (!range)
        return std::nullopt;
    const double shift = pointer_x_value(*range, surface, drag.press_x) -
                         pointer_x_value(*range, surface, pointer_x);
    if (!std::isfinite(shift))
        return std::nullopt;
    return VisibleXRange{drag.press_range.min + shift, drag.press_range.max + shift};
}

std::optional<float> marker_line_x(const axis::AxisScale& x_scale, double value, float left,
                                   float width) {
    const float x = x_scale.to_screen(value);
    if (!std::isgreaterequal(x, left) || !std::islessequal(x, left + width))
        return std::nullopt;
    return x;
}

}  // namespace kelvanor::desk
