#pragma once
// The plot's drag gestures. A middle-button drag marks a zoom range and shows it when released
// (a middle click shows the whole extent again); a left-button drag marks the comparison range
// once it has left its dead zone; a right-button drag with Control moves the highlighted lap
// along the x axis. Decisions on plain values; the pointer surface applies them to its view of
// the cursor and the lap selection.

#include <cstdint>
#include <optional>

#include "kelvanor-desk/plot/plot_pointer.hpp"

namespace kelvanor::desk {

// A movement this far (2/7 of the rem: 4 px at 14 px) separates a click from a drag.
float drag_dead_zone(float rem);

struct PlotRangeDrag {
    float press_x = 0.0F;
    double anchor = 0.0;  // the value under the press
    bool left_dead_zone = false;
};

// A drag pressed at `x`; none without a visible range.
std::optional<PlotRangeDrag> start_range_drag(std::optional<VisibleXRange> range,
                                              PlotSurface surface, float x);

// The range between the anchor and the value under the pointer, smaller end first.
std::optional<VisibleXRange> dragged_range(const PlotRangeDrag& drag,
                                           std::optional<VisibleXRange> range, PlotSurface surface,
                                           float x);

// The comparison range after a left-button move to `x`: none while the drag has not yet left
// its dead zone and the pointer lies less than `dead_zone` from the press. Marks the drag as
// having left it.
std::optional<VisibleXRange> comparison_drag_move(PlotRangeDrag& drag,
                                                  std::optional<VisibleXRange> range,
                                                  PlotSurface surface, float x, float dead_zone);

enum class ZoomRelease { show_zoom_range, show_whole_extent, nothing };

// What a middle-button release at `x` does: farther than the dead zone from the press shows the
// dragged zoom range (nothing when there is none); nearer, it is a click and shows the whole
// extent; nothing without a visible range.
ZoomRelease zoom_drag_release(const PlotRangeDrag& drag, bool has_visible_range,
                              bool has_zoom_range, float x, float dead_zone);

// The highlighted lap as a right drag with Control may move it: on a plot drawn over time or
// distance (on track distance every lap lies on the track and none moves).
struct MovableLap {
    std::uint64_t lap = 0;
    bool on_time = true;  // its time offset moves; else its distance offset
    double offset = 0.0;  // seconds or metres
};

// Where a lap move was pressed: the lap as it was, the view's start and the value under the press.
struct LapMoveAnchor {
    MovableLap lap;
    double view_start = 0.0;
    double pointer_value = 0.0;
};

// The anchor of a press at `x`; none without a visible range or without a lap to move.
std::optional<LapMoveAnchor> start_lap_move(std::optional<VisibleXRange> range, PlotSurface surface,
                                            float x, const std::optional<MovableLap>& lap);

// The lap's offset with the pointer at `x`: its offset at the press moved as far as the value
// under the pointer moved; none without a visible range.
std::optional<double> moved_lap_offset(const LapMoveAnchor& anchor,
                                       std::optional<VisibleXRange> range, PlotSurface surface,
                                       float x);

}  // namespace kelvanor::desk
