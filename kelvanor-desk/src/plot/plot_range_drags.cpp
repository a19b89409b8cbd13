/*
 * Works out in x values what a drag means: a selected range, the outcome of a zoom, or a new lap
 * offset. The caller keeps the press data and passes it back on each move; only
 * comparison_drag_move writes to it. Positions are converted through the current visible range,
 * and without one there is no result.
 */
#include "kelvanor-desk/plot/plot_range_drags.hpp"

#include <algorithm>
#include <cmath>

namespace kelvanor::desk {

float drag_dead_zone(float rem) {
    // At a rem of 14 the dead zone is 4 pixels, at 21 it is 6.
    return rem * 2.0F / 7.0F;
}

std::optional<PlotRangeDrag> start_range_drag(std::optional<VisibleXRange> range,
                                              PlotSurface surface, float x) {
    if (!range)
        return std::nullopt;
    // The anchor is kept as an x value, so it stays on the same data if the view changes during
    // the drag.
    return PlotRangeDrag{.press_x = x, .anchor = pointer_x_value(*range, surface, x)};
}

std::optional<VisibleXRange> dragged_range(const PlotRangeDrag& drag,
                                           std::optional<VisibleXRange> range, PlotSurface surface,
                                           float x) {
    if (!range)
        return std::nullopt;
    const double value = pointer_x_value(*range, surface, x);
    // A surface of zero width divides by zero and ends here.
    if (!std::isfinite(value) || !std::isfinite(drag.anchor))
        return std::nullopt;
    // Ordering the ends lets a drag run either way: anchor 30 and pointer 10 give 10 to 30.
    return VisibleXRange{std::min(drag.anchor, value), std::max(drag.anchor, value)};
}

std::optional<VisibleXRange> comparison_drag_move(PlotRangeDrag& drag,
                                                  std::optional<VisibleXRange> range,
                                                  PlotSurface surface, float x, float dead_zone) {
    // Once the drag has left the dead zone, coming back near the press still gives a range.
    if (!drag.left_dead_zone && std::abs(x - drag.press_x) < dead_zone)
        return std::nullopt;
    auto dragged = dragged_range(drag, range, surface, x);
    if (dragged)
        drag.left_dead_zone = true;
    return dragged;
}

ZoomRelease zoom_drag_release(const PlotRangeDrag& drag, bool has_visible_range,
                              bool has_zoom_range, float x, float dead_zone) {
    if (!has_visible_range)
        return ZoomRelease::nothing;
    // A release exactly at the edge of the dead zone still counts as a click: with 4 pixels, a
    // distance of 4 shows the whole extent and 5 shows the zoom range.
    if (std::abs(x - drag.press_x) > dead_zone)
        return has_zoom_range ? ZoomRelease::show_zoom_range : ZoomRelease::nothing;
    return ZoomRelease::show_whole_extent;
}

std::optional<LapMoveAnchor> start_lap_move(std::optional<VisibleXRange> range, PlotSurface surface,
                                            float x, const std::optional<MovableLap>& lap) {
    // Written as a negated comparison so that a NaN width is refused too.
    if (!range || !lap || !(surface.width > 0.0F))
        return std::nullopt;
    return LapMoveAnchor{.lap = *lap,
                         .view_start = range->min,
                         .pointer_value = pointer_x_value(*range, surface, x)};
}

std::optional<double> moved_lap_offset(const LapMoveAnchor& anchor,
                                       std::optional<VisibleXRange> range, PlotSurface surface,
                                       float x) {
    if (!range || !(surface.width > 0.0F))
        return std::nullopt;
    const double moved = pointer_x_value(*range, surface, x) - anchor.pointer_value;
    if (!std::isfinite(moved))
        return std::nullopt;
    // Measured from the press, not from the last move: offset 2, pressed at 10 and now at 13,
    // gives 5.
    return anchor.lap.offset + moved;
}

}  // namespace kelvanor::desk
