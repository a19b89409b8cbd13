#pragma once
// What pointer input on a plot's drawing area does to the shared cursor: a click sets the cursor
// (or first clears a selected range), moving sets the hover, the wheel and pinch zoom or pan the
// visible x range, and a drag pans it. These are decisions on plain values; the plot applies the
// result to the cursor state and re-renders.

#include "kelvanor-desk-model/traces/axis_chart.hpp"

#include "ui-framework/input_events.hpp"

#include <cstdint>
#include <optional>

namespace kelvanor::desk {

// The visible stretch of the x-axis, in axis values.
struct VisibleXRange {
    double min = 0.0;
    double max = 0.0;
    friend bool operator==(const VisibleXRange&, const VisibleXRange&) = default;
};

// Where the plot drew its traces, in window pixels.
struct PlotSurface {
    float left = 0.0F;
    float width = 0.0F;
};

// The x value under a pointer at window x `x`.
double pointer_x_value(VisibleXRange range, PlotSurface surface, float x);

// ---- click ------------------------------------------------------------------------------------

struct PlotClickInput {
    bool suppress_next_click = false;  // one-shot, set by the plot's press handling
    bool has_selected_range = false;
    std::optional<VisibleXRange> range;
};

enum class PlotClickAction {
    none,                // no visible range: nothing to place the cursor on
    consume_suppressed,  // clear the one-shot flag only
    clear_range,         // clear the selected range; the cursor stays
    set_cursor,          // move the cursor to `cursor_x`
};

struct PlotClickOutcome {
    PlotClickAction action = PlotClickAction::none;
    double cursor_x = 0.0;
};

PlotClickOutcome plot_click(const PlotClickInput& input, PlotSurface surface, float x);

// ---- hover ------------------------------------------------------------------------------------

// The cursor's hover: the plot that owns it (none: no plot) and its x value.
struct CursorHover {
    std::optional<std::uint64_t> owner;
    double x = 0.0;
};

struct PlotMoveInput {
    std::uint64_t plot_id = 0;
    bool button_pressed = false;
    bool dragging = false;
    std::optional<VisibleXRange> range;
};

// The new hover after a pointer move, or none when it stays as it is. A plot takes the hover while
// the pointer is over its surface, and gives up only a hover it owns when the pointer leaves.
std::optional<CursorHover> plot_hover_after_move(const CursorHover& hover,
                                                 const PlotMoveInput& input, PlotSurface surface,
                                                 float x);

// ---- wheel, pinch and drag ------------------------------------------------------------------

struct PlotWheelInput {
    std::optional<VisibleXRange> range;
    float line_height = 0.0F;    // converts line deltas to pixels for zooming
    bool wheel_scrolls = false;  // the user's setting: the mouse wheel pans instead of zooming
};

// The visible range after a wheel event, or none when it does not change.
std::optional<VisibleXRange> plot_wheel(const kui::ScrollWheelEvent& event,
                                        const PlotWheelInput& input, PlotSurface surface);

// The visible range after a pinch whose magnification changed by `magnification_delta`, or none.
// The span is divided by 1 + delta around the value under the pointer; a factor that is not a
// positive normal number changes nothing (a delta below -1 would turn the range inside out).
std::optional<VisibleXRange> plot_pinch(float magnification_delta, float pointer_x,
                                        std::optional<VisibleXRange> range, PlotSurface surface);

// A pan drag from its press: the range at the press moves by the distance the pointer travelled.
struct PlotPanDrag {
    float press_x = 0.0F;
    VisibleXRange press_range;
};

std::optional<VisibleXRange> plot_drag_pan(const PlotPanDrag& drag, float pointer_x,
                                           std::optional<VisibleXRange> range, PlotSurface surface);

// ---- marker lines -----------------------------------------------------------------------------

// The x at which a vertical marker for `value` is drawn, or none when it falls outside
// [left, left + width] or has no position. The right edge itself still counts.
std::optional<float> marker_line_x(const axis::AxisScale& x_scale, double value, float left,
                                   float width);

}  // namespace kelvanor::desk
