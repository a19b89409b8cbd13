#pragma once
// Where the track map looks: a transform from a cell's normalised coordinates (the centred
// square of the cell, x to the right and y up, both 0..1) to map metres, shared by every cell of
// the map's grid. While `fit_to_track` is set the map follows its automatic fit: the current
// track's outline (`follow_outline`), or what the map draws while no track has one. A scroll
// over the map zooms (wheel lines, or any scroll with control held) about the point under the
// pointer, and a touchpad's pixel scroll or a right-button drag pans; any of them leaves the
// automatic fit.
//
// A map that knows its own outline (the track editor, the finish point dialog) fits to it
// at its layout instead: `set_points` keeps the outline's bounds in the rotated frame (the world
// turned clockwise on screen by `rotation` degrees) widened by 5 %, and `fit` fills one cell less
// the padding with them at the next layout. The normalised square then maps to the rotated frame,
// and `world_to_unit` / `unit_to_world` carry world metres (x east, y north) to and from it.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "kelvanor-desk/widgets/track_map/track_map_geometry.hpp"
#include "ui-framework/input_events.hpp"

namespace kelvanor::desk::widgets {

// x' = a·x + c·y + tx, y' = b·x + d·y + ty.
struct MapAffine {
    float a = 1.0F;
    float b = 0.0F;
    float c = 0.0F;
    float d = 1.0F;
    float tx = 0.0F;
    float ty = 0.0F;
    Vec2 apply(Vec2 p) const;
};

// Smallest scale a fit gives (metres per unit), so that the view can always be inverted.
inline constexpr float least_fit_scale = 1.1920929e-7F;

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
    // While the map follows its automatic fit, the point the fit is centred on (the followed
    // car) in place of the middle of what it fits; none centres what it fits.
    std::optional<Vec2> fit_centre{};
    // The map's bounds as last painted, every cell together.
    kui::Bounds bounds{};
    // Where the pointer was last seen during a right-button drag; none without one.
    std::optional<kui::Point> right_drag{};

    // The outline's own fit (maps that know their outline).
    std::vector<Vec2> outline{};
    bool has_bounds = false;
    Vec2 bounds_min{};  // rotated frame, margins included
    Vec2 bounds_max{};
    float padding = 0.0F;
    float rotation = 0.0F;  // degrees, in (-180, 180]
    bool needs_fit = false;

    // A viewport fitted to `points` (world metres) at its first layout.
    static TrackMapViewport with_points(std::span<const Vec2> points);
    void set_points(std::span<const Vec2> points);
    // The bounds of the current track's outline (world metres) as `set_points` makes them, the
    // points not kept: the owner hands them again when the track or the rotation changes. No
    // points leave no bounds.
    void follow_outline(std::span<const Vec2> points);
    // Brings the degrees into (-180, 180] (not a finite number: 0); true when that changed the
    // rotation, which refits to the turned outline.
    bool set_rotation(double degrees);
    // Fills one cell of `area` less the padding with the bounds, when a fit is due; true when
    // the view changed.
    bool fit(kui::Bounds area);
    void request_fit() { needs_fit = true; }
    // A pinch by `magnification` about the pointer; false for a factor that is not usable.
    bool magnify(float magnification, kui::Point at);

    MapAffine world_to_unit() const;
    MapAffine unit_to_world() const;
    // The centred square of one cell: a unit point on screen and back (y up in unit space).
    kui::Point unit_to_screen(Vec2 unit, kui::Bounds cell) const;
    // World metres straight to the cell's screen points: `world_to_unit`, then `unit_to_screen`.
    MapAffine world_to_screen(kui::Bounds cell) const;
    Vec2 screen_to_unit(kui::Point at, kui::Bounds cell) const;

    // Applies one scroll event; true when the viewport changed.
    bool handle_scroll(const kui::ScrollWheelEvent& event, kui::Pixels line_height);
    // A right-button drag: the map follows the pointer from where it was last seen. A move
    // without a drag changes nothing; true when the viewport changed.
    void start_right_drag(kui::Point at) { right_drag = at; }
    bool on_right_drag(kui::Point at);
    void on_right_release() { right_drag.reset(); }

    // The viewport that shows what the fitted transform shows in a cell of the bounds' size.
    void take_fit(const MapTransform& fit, kui::Bounds cell);
    // Moves the map so that every cell is centred on `point` (map metres). A map that follows
    // its automatic fit keeps following it, at the scale of that fit; a zoomed
    // or panned one keeps its zoom.
    void centre_on(Vec2 point);
    // Back to the automatic fit, centred on what it fits.
    void follow_fit();
    // What a cell of the map shows: while the map follows its automatic fit, the bounds (or,
    // without any, `extent`) fitted into the cell less `inset`, else the viewport.
    MapTransform painted(const MapExtent& extent, kui::Bounds cell, float inset) const;
    // How a cell draws the viewport: its centred square, y turned down.
    MapTransform cell_transform(kui::Bounds cell) const;
};

}  // namespace kelvanor::desk::widgets
