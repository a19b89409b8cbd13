#pragma once
// Where the track map looks: a transform from a cell's normalised coordinates (the centred
// square of the cell, x to the right and y up, both 0..1) to map metres, shared by every cell of
// the map's grid. While `fit_to_track` is set the map follows its automatic fit; a scroll over
// the map zooms (wheel lines, or any scroll with control held) about the point under the pointer,
// and a touchpad's pixel scroll or a right-button drag pans; any of them leaves the automatic fit.

#include <cstdint>
#include <optional>

#include "kelvanor-desk/widgets/track_map_geometry.hpp"
#include "ui-framework/input_events.hpp"

namespace kelvanor::desk::widgets {

struct TrackMapViewport {
    // A normalised point (x, y) maps to (a·x + c·y + tx, b·x + d·y + ty).
    float a = 1.0F;
    float b = 0.0F;
    float c = 0.0F;
    float d = 1.0F;
    float tx = 0.0F;
    float ty = 0.0F;
    std::uint64_t columns = 1;
    std::uint64_t rows = 1;
    bool fit_to_track = true;
    // The map's bounds as last painted, every cell together.
    kui::Bounds bounds{};
    // Where the pointer was last seen during a right-button drag; none without one.
    std::optional<kui::Point> right_drag{};

    // Applies one scroll event; true when the viewport changed.
    bool handle_scroll(const kui::ScrollWheelEvent& event, kui::Pixels line_height);
    // A right-button drag: the map follows the pointer from where it was last seen. A move
    // without a drag changes nothing; true when the viewport changed.
    void start_right_drag(kui::Point at) { right_drag = at; }
    bool on_right_drag(kui::Point at);
    void on_right_release() { right_drag.reset(); }

    // The viewport that shows what the fitted transform shows in a cell of the bounds' size.
    void take_fit(const MapTransform& fit, kui::Bounds cell);
    // Moves the map so that every cell is centred on `point` (map metres), keeping the zoom.
    void centre_on(Vec2 point);
    // How a cell draws the viewport: its centred square, y turned down.
    MapTransform cell_transform(kui::Bounds cell) const;
};

}  // namespace kelvanor::desk::widgets
