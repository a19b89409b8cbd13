#pragma once
// Painting one panel of a track map and the pointer's way back from the map to the cursor.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

#include "kelvanor-desk/widgets/track_map/track_map_palette.hpp"
#include "kelvanor-desk/widgets/track_map/track_map_view.hpp"
#include "ui-framework/canvas.hpp"

namespace kelvanor::desk::widgets {

// The widths (in pixels) and colours of one frame, from the saved widget, the rem size and the
// active colour vision.
struct MapPaintStyle {
    bool channel_mode = false;
    // The track's sectors in their comparison colours instead of the laps.
    bool best_sectors = false;
    float sector_px = 6.0F;
    float sector_outline_px = 9.0F;  // none (0) without imagery under the map
    // The room left between the bands of neighbouring sectors, half of it at each band's end.
    float sector_gap_px = 3.0F;
    float hovered_outer_px = 12.0F;  // the hovered sector's halo, then its line
    float hovered_inner_px = 9.0F;
    float band_px = 3.0F;
    // Lap colours with bands as wide as the car: the car's width (0: none set), which widens a
    // band beyond `band_px` once the map is zoomed in far enough.
    bool car_width_band = false;
    double car_width_m = 0.0;
    float unit_px = 1.0F;  // 1/14 of the window's rem
    float line_px = 1.5F;
    float outline_px = 6.0F;
    float band_opacity = 0.6F;
    float channel_px = 6.0F;
    // The nested layout: the coloured laps side by side across the track, each a channel line
    // inside a ribbon of its lap colour, `nested_step_px` apart.
    bool nested = false;
    float nested_line_px = 6.0F;
    float nested_outer_px = 10.0F;
    float nested_inner_px = 8.0F;
    float nested_step_px = 11.0F;
    float inset_px = 4.0F;
    float marker_radius_px = 4.0F;
    TrackMapPalette palette = TrackMapPalette::sequential;
    bool palette_inverted = false;
    // The person's colour vision, which two palettes follow.
    ColourVision vision = ColourVision::standard;
};

// `drawn_laps`: how many laps the colour mode draws, which the room of nested laps depends on.
MapPaintStyle map_paint_style(const PersistedTrackMapWidget& saved, float rem,
                              std::size_t drawn_laps = 1);

// The width of a lap's band in lap colours through `transform`: the style's band, or the car's
// width on screen when that is wider; 2/14 rem when neither is a positive number.
float lap_band_px(const MapPaintStyle& style, const MapTransform& transform);

// The room, in pixels, the map keeps between the panel's edge and the fitted paths: half the
// widest line drawn (widened for a band over imagery, or for laps nested side by side) and a
// little more.
float track_map_inset_px(const PersistedTrackMapWidget& saved, std::size_t drawn_laps, float rem);

// What a panel paints beneath its laps (the satellite imagery), given the panel's transform.
using MapUnderlay = std::function<void(const MapTransform&, kui::Bounds, kui::Window&, kui::App&)>;

// The canvas of panel `panel`: every lap of the frame, or only lap `lap`, over `underlay` when
// one is given. Painting records the panel's bounds and transform in the frame, for the pointer.
kui::Canvas map_panel_canvas(std::shared_ptr<TrackMapFrame> frame, std::size_t panel,
                             std::optional<std::size_t> lap, MapPaintStyle style,
                             MapUnderlay underlay = {});

// The cursor-axis x of the track under `at` (window pixels): the loaded track's point nearest
// to it in the panel under it, at that point's track distance in the lap the panel draws. None
// outside every panel, without a loaded track, or in a panel that draws every lap (lap colours,
// best sectors, and the single-panel channel layouts), which names no lap to place it in.
std::optional<double> pick_track_position(const TrackMapFrame& frame, kui::Point at,
                                          const kui::App& app);

// How far from a best sector, in pixels, a pointer still picks it: half the drawn width of the
// map's channel line (its width within 0.2 to 16, 6 when no number, with its outline) plus 6,
// in the design's pixels at `rem_px` to the rem of 14.
float sector_pick_reach_px(float channel_line_width, float rem_px);

// Moves the cursor to the track position under `at`; false when there is none.
bool move_cursor_to_map_point(const TrackMapFrame& frame, kui::Point at, kui::App& app);

// Sets the cursor's hover, with `source` as its owner, to the track position under `at`; clears
// the hover it owns when there is none (or `at` is none: the pointer left the map).
void hover_map_point(const TrackMapFrame& frame, std::optional<kui::Point> at, kui::EntityId source,
                     kui::App& app);

}  // namespace kelvanor::desk::widgets
