#pragma once
// The paint step of a telemetry plot. It runs once per frame after layout and paints, in a fixed
// order: a clip to the plot's bounds; the traces of every axis and the axis charts inside the
// inner drawing area; then the shared cursor (sector bands, highlighted ranges, cursor line)
// over the whole plot; and it registers the plot's pointer listeners for the frame.
//
// What is painted belongs to the plot, its traces and the shared cursor; they are reached
// through `PlotPaintTarget`, so the pass fixes only the order, the areas handed out and the
// colours of the cursor overlay.

#include "ui-framework/canvas.hpp"
#include "ui-framework/color.hpp"
#include "ui-framework/geometry.hpp"
#include "ui-framework/input_events.hpp"
#include "ui-framework/window.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace kelvanor::desk {

// A highlighted stretch of the x-axis, in axis positions.
struct CursorRange {
    double start = 0;
    double end = 0;
    friend bool operator==(const CursorRange&, const CursorRange&) = default;
};

// The shared cursor as one plot sees it.
struct PlotCursorSnapshot {
    bool shown = false;
    std::array<double, 2> x_range{};  // the visible x-range: first, last
    std::optional<CursorRange> first_range;
    std::optional<CursorRange> second_range;
    std::optional<CursorRange> third_range;
    double position = 0;
};

// How one highlighted range is drawn: its colour and its three opacities.
struct PlotRangeLook {
    kui::Hsla color;
    float fill_opacity = 0;
    float hover_opacity = 0;
    float outline_opacity = 0;
};

// A tag painted beside an axis chart: x, y, width and one further value.
using PlotTagEntry = std::array<float, 4>;

// The plot's six pointer listeners for one frame.
struct PlotPointerListeners {
    kui::MouseListener<kui::MouseDownEvent> mouse_down;
    kui::MouseListener<kui::MouseMoveEvent> mouse_move;
    kui::MouseListener<kui::MouseUpEvent> mouse_up;
    kui::MouseListener<kui::ScrollWheelEvent> scroll_wheel;
    kui::MouseListener<kui::PinchEvent> pinch;
    kui::MouseListener<kui::MouseMoveEvent> hover_move;
};

// What the paint pass needs of the plot, its traces and the shared cursor.
class PlotPaintTarget {
  public:
    virtual ~PlotPaintTarget() = default;

    // The plot keeps the area its traces were drawn in, for its pointer handling.
    virtual void set_inner_bounds(kui::Bounds inner) = 0;
    virtual std::uint16_t hovered_axis() const = 0;
    virtual std::size_t axis_count() const = 0;

    // Called in prepaint with the area the traces will be drawn in, so that heavy drawing can
    // start before the frame paints; nothing by default.
    virtual void prepare_traces(kui::Bounds /*inner*/, kui::Window& /*window*/) {}
    virtual void paint_axis_traces(std::size_t axis, kui::Bounds inner, std::uint16_t hovered_axis,
                                   kui::Window& window, kui::App& app) = 0;
    // Ticks, labels and reference-line tags of all axes; `extra_tags` are appended to the tags
    // the chart painted itself.
    virtual void paint_axis_chart(kui::Bounds plotting, kui::Bounds labels,
                                  const std::vector<PlotTagEntry>& extra_tags, kui::Window& window,
                                  kui::App& app) = 0;

    // A cached snapshot while it is valid, else one computed from the shared cursor.
    virtual PlotCursorSnapshot cursor_snapshot(kui::App& app) = 0;
    virtual void paint_sectors(std::array<double, 2> x_range, kui::Pixels left, kui::Pixels right,
                               float opacity, kui::Window& window, kui::App& app) = 0;
    virtual void paint_range(const CursorRange& range, kui::Bounds bounds,
                             const PlotRangeLook& look, kui::Window& window, kui::App& app) = 0;
    virtual void paint_cursor_line(double position, kui::Bounds bounds, kui::Window& window,
                                   kui::App& app) = 0;

    // The scroll-wheel and pinch listeners scale their steps by the window's rem size. A listener
    // left empty is not registered (a plot whose surface element handles the pointer).
    virtual PlotPointerListeners pointer_listeners(kui::Pixels rem_size) = 0;
};

// The area the traces are drawn in: the element's bounds with top and bottom each moved in by
// the vertical padding (negative counts as 0), at most by half the height.
kui::Bounds plot_inner_bounds(kui::Bounds bounds, float vertical_padding);

void paint_plot_element(kui::Bounds bounds, float vertical_padding, PlotPaintTarget& plot,
                        kui::Window& window, kui::App& app);

// The plot's custom element: a canvas whose prepaint lets the plot prepare its traces and whose
// paint step is `paint_plot_element`.
kui::Canvas plot_element(std::shared_ptr<PlotPaintTarget> plot, float vertical_padding);

}  // namespace kelvanor::desk
