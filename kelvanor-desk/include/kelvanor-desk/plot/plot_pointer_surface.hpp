#pragma once
// The pointer layer over a plot's drawing area: it turns clicks, moves, wheel, pinch, right-button
// pan drags (with Control: lap moves), middle-button zoom drags and left-button comparison drags
// into changes of the plot's view of the shared cursor and of the highlighted lap's offset. The
// drags follow the pointer over the whole window, so a release outside the plot still ends them.
//
// `PlotPointerState` is the small interface to the shared cursor: the visible x range, the cursor
// position, whether a range is selected, and the hover. The plot copies it from the cursor state
// before a frame; `on_change` writes back what a handler changed, right after the handler.

#include "kelvanor-desk/plot/plot_pointer.hpp"
#include "kelvanor-desk/plot/plot_range_drags.hpp"

#include "ui-framework/div.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace kelvanor::desk {

struct PlotPointerState {
    std::uint64_t plot_id = 0;
    PlotSurface surface;  // where the surface was drawn in the last frame
    std::optional<VisibleXRange> range;
    double cursor_x = 0.0;
    bool has_selected_range = false;
    bool suppress_next_click = false;
    CursorHover hover;
    std::optional<PlotPanDrag> pan;                // right button
    std::optional<MovableLap> movable_lap;         // what a right press with Control grabs
    std::optional<LapMoveAnchor> lap_move;         // right button with Control
    std::optional<double> lap_offset;              // the offset the lap move gives its lap
    std::optional<PlotRangeDrag> zoom_drag;        // middle button
    std::optional<PlotRangeDrag> comparison_drag;  // left button
    std::optional<VisibleXRange> zoom;             // the zoom range being dragged
    std::optional<VisibleXRange> comparison;       // the comparison range
    bool show_whole_extent = false;                // one-shot: the view drops its own range
    bool wheel_scrolls = false;                    // the user's wheel setting
    // Called after a handler changed the state, with the state as it was before the event.
    std::function<void(const PlotPointerState& before, PlotPointerState& after, kui::App&)>
        on_change;
};

// A div filling its parent that records its bounds each frame and handles the pointer.
kui::Div plot_pointer_surface(std::shared_ptr<PlotPointerState> state);

}  // namespace kelvanor::desk
