#include "kelvanor-desk/widgets/track_map/track_map_painting.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "kelvanor-desk-model/state/cursor.hpp"
#include "kelvanor-desk/widgets/track_map/car_marker.hpp"
#include "kelvanor-desk/widgets/track_map/map_strokes.hpp"
#include "kelvanor-desk/widgets/track_map/track_map_screen_cache.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "ui-framework/path.hpp"
#include "ui-framework/scene.hpp"
#include "ui-framework/window.hpp"
#include "widgets/track_map/track_map_offset_lines.hpp"

namespace kelvanor::desk::widgets {

namespace {

namespace design = orsolt::ui::design;
using application::records::widgets::TrackMapChannelLayout;
using application::records::widgets::TrackMapColorMode;
using application::records::widgets::TrackMapLineWidth;

constexpr float root_px = 14.0F;  // the root size of the design tokens, which n/14 rem count in
constexpr float default_line_width = 6.0F;

float clamped_line_width(float width) {
    return std::isfinite(width) ? std::clamp(width, 0.2F, 16.0F) : default_line_width;
}

// The drawn width of a line of nominal width w with its outline.
float outlined_width(float w) {
    return w < 1.0F ? 5.0F * w : w + 4.0F;
}

void paint_lap_colours(kui::Window& window, const TrackMapLap& lap, const MapTransform& transform,
                       kui::Bounds clip, const MapPaintStyle& style, TrackMapScreenCache& screen) {
    // A stretch without positions is bridged; only a gap in the recording breaks the band.
    const ScreenPoints& points = screen.points(lap.lap.identity, lap.path, transform,
                                               window.scale_factor(), 0.0F, MissingPoint::skipped);
    const float band = lap_band_px(style, transform);
    stroke_runs(window, points, design::design_color("panel").opacity(0.35F),
                band + 3.0F * style.unit_px, clip);
    stroke_runs(window, points, lap.colour.opacity(style.band_opacity), band, clip);
    stroke_runs(window, points, lap.colour, std::min(band, 1.5F * style.unit_px), clip);
}

// `shift`: how far to the side of the track a nested lap lies; 0 outside the nested layout.
void paint_channel(kui::Window& window, const TrackMapLap& lap, const MapTransform& transform,
                   kui::Bounds clip, const MapPaintStyle& style, TrackMapScreenCache& screen,
                   bool nested, float shift) {
    if (!lap.painted)
        return;
    const float line_px = nested ? style.nested_line_px : style.channel_px;
    // A channel line inside a ribbon of the lap's colour tells the nested laps apart. Outside
    // the nested layout only the coloured pieces are drawn: where the channel has no value the
    // map shows nothing.
    if (nested) {
        // A nested lap has no point where its sample has no place along the track: its ribbon
        // ends there.
        const ScreenPoints& points =
            screen.points(lap.lap.identity, lap.path, transform, window.scale_factor(), shift,
                          MissingPoint::ends_run);
        stroke_runs(window, points, lap.colour, style.nested_outer_px, clip);
        stroke_runs(window, points, design::design_color("panel"), style.nested_inner_px, clip);
    }
    if (!lap.pieces)
        return;
    const BucketPaths& buckets = screen.buckets(lap.lap.identity, lap.pieces, transform, line_px,
                                                window.scale_factor(), shift);
    for (std::size_t b = 0; b < buckets.size(); ++b)
        if (!buckets[b].empty())
            window.paint_stroke(buckets[b],
                                palette_color(style.palette, style.palette_inverted, b,
                                              palette_buckets, style.vision),
                                bucket_stroke(line_px));
}

// How far to the side of the track each lap lies: the k-th of n painted laps at
// (k - (n - 1)/2) steps, so the laps sit symmetrically about the track; all 0 unless nested.
std::vector<float> nested_shifts(const TrackMapFrame& frame, const MapPaintStyle& style,
                                 bool nested) {
    std::vector<float> shifts(frame.laps.size(), 0.0F);
    if (!nested)
        return shifts;
    const auto n = static_cast<float>(std::count_if(
        frame.laps.begin(), frame.laps.end(), [](const TrackMapLap& l) { return l.painted; }));
    float k = 0.0F;
    for (std::size_t i = 0; i < frame.laps.size(); ++i)
        if (frame.laps[i].painted)
            shifts[i] = (k++ - (n - 1.0F) / 2.0F) * style.nested_step_px;
    return shifts;
}

// The laps as the selection lists them.
std::vector<std::size_t> listed_order(const TrackMapFrame& frame) {
    std::vector<std::size_t> listed(frame.laps.size());
    for (std::size_t i = 0; i < listed.size(); ++i)
        listed[i] = i;
    return listed;
}

// The laps in the order they are painted: the frame's drawing order, else as listed.
std::vector<std::size_t> paint_order(const TrackMapFrame& frame) {
    if (frame.paint_order.size() == frame.laps.size())
        return frame.paint_order;
    return listed_order(frame);
}

// The cars at the hover first, faint, under every lap's car at the cursor, outlined; a nested
// lap's car on its own line beside the track.
void paint_cars(kui::Window& window, const TrackMapFrame& frame, std::optional<std::size_t> only,
                const MapTransform& transform, kui::Bounds clip, const MapPaintStyle& style) {
    const auto shifts = nested_shifts(frame, style, style.channel_mode && style.nested && !only);
    constexpr float hover_opacity = 0.7F;
    // Looked up once per frame: every car of every lap shares it.
    const kui::Hsla hover = design::design_color("floating").opacity(hover_opacity);
    const std::vector<std::size_t> order = paint_order(frame);
    for (const std::size_t i : order)
        if (const TrackMapLap& lap = frame.laps[i]; (!only || *only == i) && lap.hover_car)
            paint_car_marker(*lap.hover_car, lap.hover_angle, hover, transform, shifts[i], clip,
                             window, false);
    for (const std::size_t i : order)
        if (const TrackMapLap& lap = frame.laps[i]; (!only || *only == i) && lap.car)
            paint_car_marker(*lap.car, lap.car_angle, lap.colour, transform, shifts[i], clip,
                             window, true);
}

std::vector<std::optional<kui::Point>> piece_points(const std::vector<Vec2>& piece,
                                                    const MapTransform& transform) {
    std::vector<std::optional<kui::Point>> points;
    points.reserve(piece.size());
    for (const Vec2 p : piece)
        points.emplace_back(transform.to_screen(p));
    return points;
}

// The loaded track once, each sector's piece in its comparison colour, over a faint outline
// while imagery lies under the map.
void paint_best_sectors(kui::Window& window, const TrackMapFrame& frame,
                        const MapTransform& transform, kui::Bounds clip,
                        const MapPaintStyle& style) {
    if (!frame.sector_pieces)
        return;
    const std::vector<std::vector<Vec2>>& pieces = *frame.sector_pieces;
    const kui::Hsla outline = design::design_color("panel").opacity(0.35F);
    const std::size_t sectors = std::min(pieces.size(), frame.sector_colours.size());
    // Every outline first: a sector's outline runs up to its boundary and would cover the
    // shortened end of the band before it where the track bends there.
    for (std::size_t s = 0; s < sectors; ++s)
        stroke_runs(window, piece_points(pieces[s], transform), outline, style.sector_outline_px,
                    clip);
    for (std::size_t s = 0; s < sectors; ++s)
        stroke_runs(window,
                    shortened_run(piece_points(pieces[s], transform), style.sector_gap_px / 2.0F),
                    frame.sector_colours[s], style.sector_px, clip);
    if (frame.hovered_sector && *frame.hovered_sector < pieces.size()) {
        // Shortened by the same gap as its band, so that the halo stays within the sector.
        const auto points = shortened_run(piece_points(pieces[*frame.hovered_sector], transform),
                                          style.sector_gap_px / 2.0F);
        stroke_runs(window, points, design::design_color("panel"), style.hovered_outer_px, clip);
        stroke_runs(window, points, frame.hovered_colour, style.hovered_inner_px, clip);
    }
}

void paint_paths(kui::Window& window, const TrackMapFrame& frame, std::optional<std::size_t> only,
                 const MapTransform& transform, kui::Bounds clip, const MapPaintStyle& style) {
    if (style.best_sectors) {
        paint_best_sectors(window, frame, transform, clip, style);
        return;
    }
    // A frame made without a map's cache (in tests) maps every lap afresh.
    TrackMapScreenCache own;
    TrackMapScreenCache& screen = frame.screen ? *frame.screen : own;
    const bool nested = style.channel_mode && style.nested && !only;
    const auto shifts = nested_shifts(frame, style, nested);
    // Lap bands lie in selection order; channel colours paint the highlighted lap over the rest.
    for (const std::size_t i : style.channel_mode ? paint_order(frame) : listed_order(frame)) {
        if (only && *only != i)
            continue;
        if (style.channel_mode)
            paint_channel(window, frame.laps[i], transform, clip, style, screen, nested, shifts[i]);
        else
            paint_lap_colours(window, frame.laps[i], transform, clip, style, screen);
    }
}

void mix_into(std::uint64_t& key, std::uint64_t value) {
    key ^= value + 0x9E3779B97F4A7C15ULL + (key << 6) + (key >> 2);
}

std::uint64_t float_bits(float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The cached image of a panel's paths: its content, place, size, lap, widths and the transform it
// is drawn with (a fit follows the laps' and the track's extent, which the content does not say).
std::uint64_t panel_layer_key(const TrackMapFrame& frame, std::size_t panel, kui::Bounds bounds,
                              const MapTransform& transform, const MapPaintStyle& style) {
    std::uint64_t key = frame.paths_key;
    mix_into(key, panel);
    for (const double v :
         {transform.scale, transform.map_centre.x, transform.map_centre.y, transform.rotation_deg})
        mix_into(key, std::bit_cast<std::uint64_t>(v));
    mix_into(key, float_bits(transform.screen_centre.x));
    mix_into(key, float_bits(transform.screen_centre.y));
    for (const float v :
         {bounds.origin.x, bounds.origin.y, bounds.size.width, bounds.size.height, style.channel_px,
          style.band_px, style.band_opacity, style.nested ? style.nested_step_px : 0.0F,
          style.car_width_band ? static_cast<float>(style.car_width_m) : 0.0F})
        mix_into(key, float_bits(v));
    mix_into(key, static_cast<std::uint64_t>(style.palette) * 2 + (style.palette_inverted ? 1 : 0));
    mix_into(key, static_cast<std::uint64_t>(style.vision));
    mix_into(key, style.channel_mode ? 1 : 0);
    mix_into(key, style.best_sectors ? float_bits(style.sector_px) : 0);
    return key;
}

void paint_panel(kui::Window& window, const TrackMapFrame& frame, std::size_t panel,
                 std::optional<std::size_t> only, kui::Bounds bounds, const MapTransform& transform,
                 const MapPaintStyle& style, kui::App& app) {
    window.paint_layer(panel_layer_key(frame, panel, bounds, transform, style), bounds,
                       [&] { paint_paths(window, frame, only, transform, bounds, style); });
    paint_offset_lines(frame, only, transform, bounds, window);
    paint_cars(window, frame, only, transform, bounds, style);
    paint_offset_tags(frame, only, transform, bounds, window, app);
}

}  // namespace

float lap_band_px(const MapPaintStyle& style, const MapTransform& transform) {
    float band = style.band_px;
    if (style.car_width_band && style.car_width_m > 0.0) {
        const auto on_screen = static_cast<float>(style.car_width_m * transform.scale);
        if (std::isfinite(on_screen) && on_screen > band)
            band = on_screen;
    }
    return std::isfinite(band) && band > 0.0F ? band : 2.0F * style.unit_px;
}

float track_map_inset_px(const PersistedTrackMapWidget& saved, std::size_t drawn_laps, float rem) {
    const float unit = rem / root_px;
    const float w = clamped_line_width(saved.channel_line_width);
    if (saved.color_mode != TrackMapColorMode::channel) {
        float base = outlined_width(w);
        if (saved.color_mode == TrackMapColorMode::lap_colors)
            base = saved.lap_line_width == TrackMapLineWidth::fixed ? w : 3.0F;
        float band = base * unit;
        if (!(std::isfinite(band) && band > 0.0F))
            band = 2.0F * unit;
        if (saved.satellite_visible)
            band += 3.0F * unit;
        return band / 2.0F + unit;
    }
    if (saved.channel_layout != TrackMapChannelLayout::nested) {
        const float margin = saved.channel_layout == TrackMapChannelLayout::multiple ? 2.0F : 1.0F;
        return outlined_width(w) / 2.0F * unit + margin * unit;
    }
    // Nested laps lie side by side across the line, the outermost furthest from it.
    if (drawn_laps == 0)
        return unit;
    const auto m = static_cast<float>(drawn_laps);
    const float line = drawn_laps == 1 ? w : std::min(w, std::max(2.0F, 12.0F / (m - 1.0F)));
    const float ribbon = line + 4.0F;
    const float step = ribbon + 1.0F;
    const float extent = (m - 1.0F) / 2.0F * step + ribbon / 2.0F;
    return extent * unit + unit;
}

MapPaintStyle map_paint_style(const PersistedTrackMapWidget& saved, float rem,
                              std::size_t drawn_laps) {
    const float unit = rem / root_px;
    const float w = clamped_line_width(saved.channel_line_width);
    MapPaintStyle style;
    style.channel_mode = saved.color_mode == TrackMapColorMode::channel;
    style.palette = saved.palette;
    style.palette_inverted = saved.palette_inverted;
    style.vision = active_colour_vision();
    style.unit_px = unit;
    style.car_width_band = saved.lap_line_width == TrackMapLineWidth::car_width;
    const float band = saved.lap_line_width == TrackMapLineWidth::fixed ? w : 3.0F;
    style.band_px = band * unit;
    style.line_px = std::min(style.band_px, 1.5F * unit);
    style.outline_px = style.band_px + 3.0F * unit;
    const float opacity =
        saved.band_opacity ? *saved.band_opacity : (saved.satellite_visible ? 0.35F : 0.6F);
    style.band_opacity = std::isfinite(opacity) ? std::clamp(opacity, 0.0F, 1.0F) : 0.6F;
    style.channel_px = outlined_width(w) * unit;
    style.nested = saved.channel_layout == TrackMapChannelLayout::nested;
    // Many nested laps get thinner lines, so that together they stay near the track's width.
    const float nested_w =
        drawn_laps >= 2
            ? std::min(w, std::max(24.0F / (2.0F * static_cast<float>(drawn_laps - 1)), 2.0F))
            : w;
    style.nested_line_px = nested_w * unit;
    style.nested_outer_px = (nested_w + 4.0F) * unit;
    style.nested_inner_px = (nested_w + 2.0F) * unit;
    style.nested_step_px = (nested_w + 5.0F) * unit;
    style.best_sectors = saved.color_mode == TrackMapColorMode::best_sectors;
    style.sector_px = outlined_width(w) * unit;
    // The outline sets the sectors off the imagery; over the plain map it is not drawn.
    style.sector_outline_px = saved.satellite_visible ? style.sector_px + 3.0F * unit : 0.0F;
    style.sector_gap_px = std::max(0.4F * style.sector_px, 3.0F * unit);
    style.hovered_inner_px = 1.5F * style.sector_px;
    style.hovered_outer_px = style.hovered_inner_px + 3.0F * unit;
    style.marker_radius_px = 5.0F * unit;
    style.inset_px = track_map_inset_px(saved, drawn_laps, rem);
    return style;
}

kui::Canvas map_panel_canvas(std::shared_ptr<TrackMapFrame> frame, std::size_t panel,
                             std::optional<std::size_t> lap, MapPaintStyle style,
                             MapUnderlay underlay) {
    return kui::canvas(
        [frame = std::move(frame), panel, lap, style, underlay = std::move(underlay)](
            kui::Bounds bounds, kui::Window& window, kui::App& app) {
            const MapTransform transform =
                frame->viewport.painted(frame->extent, bounds, style.inset_px);
            if (panel < frame->panels.size())
                frame->panels[panel] =
                    TrackMapPanel{.bounds = bounds, .transform = transform, .lap = lap};
            window.push_content_mask(bounds);
            if (underlay)
                underlay(transform, bounds, window, app);
            paint_panel(window, *frame, panel, lap, bounds, transform, style, app);
            window.pop_content_mask();
        });
}

std::optional<double> pick_track_position(const TrackMapFrame& frame, kui::Point at,
                                          const kui::App& app) {
    const auto panel = std::find_if(frame.panels.begin(), frame.panels.end(),
                                    [at](const TrackMapPanel& p) { return p.bounds.contains(at); });
    if (panel == frame.panels.end() || !frame.track)
        return std::nullopt;
    const auto point = nearest_track_point(*frame.track, panel->transform, at);
    if (!point || !panel->lap || *panel->lap >= frame.laps.size())
        return std::nullopt;
    const TrackMapLap& lap = frame.laps[*panel->lap];
    if (!lap.view)
        return std::nullopt;
    const auto position =
        lap.view->position_at(telemetry::LapAxis::TrackDistance, frame.track->distances[*point]);
    if (!position)
        return std::nullopt;
    const CursorAxis axis = app.global<CursorEntity>().entity.read(app).axis;
    const auto value = lap_value_on(*lap.view, axis, *position);
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    return *value + lap.axis_offset;
}

float sector_pick_reach_px(float channel_line_width, float rem_px) {
    constexpr float margin = 6.0F;
    const float drawn = outlined_width(clamped_line_width(channel_line_width));
    return rem_px * (0.5F * drawn + margin) / root_px;
}

std::optional<std::size_t> map_sector_at(const TrackMapFrame& frame, kui::Point at,
                                         float reach_px) {
    // Best sectors draw the track once, in the one panel.
    if (frame.panels.empty() || !frame.panels.front().bounds.contains(at) || !frame.track)
        return std::nullopt;
    const MapTransform& transform = frame.panels.front().transform;
    const auto point = nearest_track_point(*frame.track, transform, at);
    if (!point)
        return std::nullopt;
    const kui::Point drawn = transform.to_screen(frame.track->points[*point]);
    if (!(std::hypot(drawn.x - at.x, drawn.y - at.y) <= reach_px))
        return std::nullopt;
    // Neighbouring sectors share their boundary: the earlier one holds it.
    const double distance = frame.track->distances[*point];
    const std::vector<double>& bounds = frame.sector_bounds;
    for (std::size_t s = 0; s + 1 < bounds.size(); ++s)
        if (std::isfinite(bounds[s]) && std::isfinite(bounds[s + 1]) && bounds[s] <= distance &&
            distance <= bounds[s + 1])
            return s;
    return std::nullopt;
}

bool move_cursor_to_map_point(const TrackMapFrame& frame, kui::Point at, kui::App& app) {
    const auto x = pick_track_position(frame, at, app);
    if (!x)
        return false;
    app.update(app.global<CursorEntity>().entity,
               [x](CursorState& state, CursorContext& cx) { set_value(state, cx, *x, 0); });
    return true;
}

void hover_map_point(const TrackMapFrame& frame, std::optional<kui::Point> at, kui::EntityId source,
                     kui::App& app) {
    const auto x = at ? pick_track_position(frame, *at, app) : std::nullopt;
    // set_hover leaves an equal hover alone and clears only a hover this map owns.
    app.update(app.global<CursorEntity>().entity,
               [&](CursorState& state, CursorContext& cx) { set_hover(state, cx, source, x); });
}

}  // namespace kelvanor::desk::widgets
