/*
 * Draws the panels of a track map and answers which lap position or sector lies under the pointer.
 * Saved settings first become pixel widths and colours in a style, which the canvas callback uses
 * to paint underlay, paths and cars in that order. While painting, the callback records the
 * panel's bounds and transform in the shared frame. The pointer functions search these records, so
 * they work from the geometry of the last paint. Paths are painted through a layer cached under a
 * key, while the cars are painted outside it.
 */
#include "kelvanor-desk/widgets/track_map_painting.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "kelvanor-desk/state/cursor.hpp"
#include "kelvanor-desk/widgets/car_marker.hpp"
#include "kelvanor-desk/widgets/map_strokes.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "ui-framework/path.hpp"
#include "ui-framework/scene.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk::widgets {

namespace {

namespace design = orsolt::ui::design;
using application::records::widgets::TrackMapColorMode;
using application::records::widgets::TrackMapLineWidth;

constexpr float root_px = 14.0F;  // the root size of the design tokens, which n/14 rem count in
constexpr float default_line_width = 6.0F;

// The finite test comes first because std::clamp would pass a NaN through. A width of 0.1 becomes
// 0.2, 40 becomes 16, and NaN or infinity becomes 6.
float clamped_line_width(float width) {
    return std::isfinite(width) ? std::clamp(width, 0.2F, 16.0F) : default_line_width;
}

// The drawn width of a line of nominal width w with its outline.
float outlined_width(float w) {
    // The two branches meet at w = 1, where both give 5, so the width does not jump there. A width
    // of 0.2 gives 1 and a width of 6 gives 10.
    return w < 1.0F ? 5.0F * w : w + 4.0F;
}

void paint_lap_colours(kui::Window& window, const TrackMapLap& lap, const MapTransform& transform,
                       const MapPaintStyle& style) {
    const auto points = screen_points(*lap.path, transform);
    // Painted from the widest to the narrowest, so that each stroke leaves the edges of the one
    // before visible. In the reverse order the band and outline would lie over the line.
    stroke_runs(window, points, design::design_color("panel").opacity(0.35F), style.outline_px);
    stroke_runs(window, points, lap.colour.opacity(style.band_opacity), style.band_px);
    stroke_runs(window, points, lap.colour, style.line_px);
}

// The round joint at a piece's end: an octagon turning the same way as the pieces' quads, so
// that overlapping shapes of one bucket add up instead of cancelling.
void add_joint(kui::Path& path, kui::Point centre, float radius) {
    constexpr int sides = 8;
    constexpr float step = 2.0F * 3.14159265F / sides;
    path.move_to({centre.x + radius, centre.y});
    // The minus sign sets the turning direction. For a piece running right, the quad goes (0, h),
    // (L, h), (L, -h), (0, -h); here the corners go from (r, 0) to about (0.71r, -0.71r), which
    // turns the same way. Changing one of the two orders means changing the other.
    for (int k = 1; k < sides; ++k)
        path.line_to({centre.x + radius * std::cos(-step * static_cast<float>(k)),
                      centre.y + radius * std::sin(-step * static_cast<float>(k))});
    path.close();
}

// A piece as a filled quad of the line's width, stretched by up to half the width over the
// ends that other pieces continue, with a joint where the next piece starts. Filled shapes
// cost a fraction of a wide stroke with round caps.
void add_piece(kui::Path& path, const ChannelPiece& piece, const MapTransform& transform,
               float half_width) {
    const kui::Point a = transform.to_screen(piece.from);
    const kui::Point b = transform.to_screen(piece.to);
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    const float length = std::hypot(dx, dy);
    // The negated comparison also catches a NaN length, which a plain "less than or equal" test
    // would let through to the divisions below. A piece dropped here adds no joint either.
    if (!(length > std::numeric_limits<float>::epsilon()))
        return;
    const float ux = dx / length;
    const float uy = dy / length;
    // The stretch is limited to half the piece's own length. With a half width of 3, a piece 10
    // long is stretched by 3 at a continued end, but one 4 long only by 2.
    const float e = std::min(half_width, length / 2.0F);
    const kui::Point start = piece.first_in_run ? a : kui::Point{a.x - e * ux, a.y - e * uy};
    const kui::Point end = piece.last_in_run ? b : kui::Point{b.x + e * ux, b.y + e * uy};
    // The direction turned by a quarter and scaled to half the width, so that adding and
    // subtracting it gives the two long sides of the quad.
    const float nx = -uy * half_width;
    const float ny = ux * half_width;
    path.move_to({start.x + nx, start.y + ny})
        .line_to({end.x + nx, end.y + ny})
        .line_to({end.x - nx, end.y - ny})
        .line_to({start.x - nx, start.y - ny})
        .close();
    // The joint is centred on the true end b, not on the stretched one, and fills the wedge that
    // two quads leave open on the outside of a bend.
    if (!piece.last_in_run)
        add_joint(path, b, half_width);
}

void paint_channel(kui::Window& window, const TrackMapLap& lap, const MapTransform& transform,
                   const MapPaintStyle& style) {
    // A lap not marked as painted gets nothing at all, not even the muted path.
    if (!lap.painted)
        return;
    // The lap's path under its coloured pieces: where the channel has no value (or none yet) the
    // lap still shows.
    stroke_runs(window, screen_points(*lap.path, transform),
                design::design_color("muted").opacity(0.5F), style.channel_px);
    if (!lap.pieces)
        return;
    // One path for each palette bucket, so a lap needs at most palette_buckets fills however many
    // pieces it has. The index is not checked, so piece.bucket must be below palette_buckets.
    // Where pieces of different buckets overlap, the higher bucket is painted later and covers the
    // lower.
    std::array<kui::Path, palette_buckets> buckets;
    for (const ChannelPiece& piece : *lap.pieces)
        add_piece(buckets[piece.bucket], piece, transform, style.channel_px / 2.0F);
    for (std::size_t b = 0; b < buckets.size(); ++b)
        if (!buckets[b].empty())
            window.paint_path(std::move(buckets[b]),
                              palette_color(style.palette, style.palette_inverted, b,
                                            palette_buckets, style.vision));
}

// The cars at the hover first, faint, under every lap's car at the cursor, outlined.
void paint_cars(kui::Window& window, const TrackMapFrame& frame, std::optional<std::size_t> only,
                const MapTransform& transform, kui::Bounds clip) {
    constexpr float hover_opacity = 0.7F;
    // Looked up once per frame: every car of every lap shares it.
    const kui::Hsla hover = design::design_color("floating").opacity(hover_opacity);
    // The hover and cursor cars need separate loops: in a single one, the hover car of a later lap
    // could cover the cursor car of an earlier lap.
    for (std::size_t i = 0; i < frame.laps.size(); ++i)
        if (const TrackMapLap& lap = frame.laps[i]; (!only || *only == i) && lap.hover_car)
            paint_car_marker(*lap.hover_car, lap.hover_angle, hover, transform, 0.0F, clip, window,
                             false);
    for (std::size_t i = 0; i < frame.laps.size(); ++i)
        if (const TrackMapLap& lap = frame.laps[i]; (!only || *only == i) && lap.car)
            paint_car_marker(*lap.car, lap.car_angle, lap.colour, transform, 0.0F, clip, window,
                             true);
}

// Each entry is set, so a sector's piece has no gaps and is stroked as one run, unlike a lap's
// path, whose points may be missing.
std::vector<std::optional<kui::Point>> piece_points(const std::vector<Vec2>& piece,
                                                    const MapTransform& transform) {
    std::vector<std::optional<kui::Point>> points;
    points.reserve(piece.size());
    for (const Vec2 p : piece)
        points.emplace_back(transform.to_screen(p));
    return points;
}

// The loaded track once, each sector's piece over a faint outline in its comparison colour.
void paint_best_sectors(kui::Window& window, const TrackMapFrame& frame,
                        const MapTransform& transform, const MapPaintStyle& style) {
    if (!frame.sector_pieces)
        return;
    const std::vector<std::vector<Vec2>>& pieces = *frame.sector_pieces;
    const kui::Hsla outline = design::design_color("panel").opacity(0.35F);
    // Ends with the shorter of the two lists, so a sector without a colour is not drawn here.
    for (std::size_t s = 0; s < pieces.size() && s < frame.sector_colours.size(); ++s) {
        const auto points = piece_points(pieces[s], transform);
        stroke_runs(window, points, outline, style.sector_outline_px);
        stroke_runs(window, points, frame.sector_colours[s], style.sector_px);
    }
    // Drawn after all the sectors so that its wider strokes lie on top of its neighbours. The
    // index is checked because the hovered sector may not be among the pieces.
    if (frame.hovered_sector && *frame.hovered_sector < pieces.size()) {
        const auto points = shortened_run(piece_points(pieces[*frame.hovered_sector], transform),
                                          style.hovered_outer_px / 2.0F);
        stroke_runs(window, points, design::design_color("panel"), style.hovered_outer_px);
        stroke_runs(window, points, frame.hovered_colour, style.hovered_inner_px);
    }
}

void paint_paths(kui::Window& window, const TrackMapFrame& frame, std::optional<std::size_t> only,
                 const MapTransform& transform, const MapPaintStyle& style) {
    // This mode comes before the others and ignores the lap filter, so a panel meant for one lap
    // shows all the sectors too.
    if (style.best_sectors) {
        paint_best_sectors(window, frame, transform, style);
        return;
    }
    for (std::size_t i = 0; i < frame.laps.size(); ++i) {
        if (only && *only != i)
            continue;
        if (style.channel_mode)
            paint_channel(window, frame.laps[i], transform, style);
        else
            paint_lap_colours(window, frame.laps[i], transform, style);
    }
}

void mix_into(std::uint64_t& key, std::uint64_t value) {
    // The result depends on the order of the calls, so two values that trade places, such as a
    // panel's x and y, lead to different keys.
    key ^= value + 0x9E3779B97F4A7C15ULL + (key << 6) + (key >> 2);
}

std::uint64_t float_bits(float value) {
    std::uint32_t bits = 0;
    // Copies the bit pattern, as a conversion to integer would lose the fraction: 0.35 and 0.6
    // would both become 0. Zero and minus zero give different bits although they compare equal,
    // which at worst means an extra repaint.
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The cached image of a panel's paths: its content, place, size, lap and widths.
std::uint64_t panel_layer_key(const TrackMapFrame& frame, std::size_t panel, kui::Bounds bounds,
                              const MapPaintStyle& style) {
    // Whatever changes the look of the paths has to reach this key, through paths_key or through a
    // value mixed in below. Otherwise the layer would go on showing the old image.
    std::uint64_t key = frame.paths_key;
    mix_into(key, panel);
    for (const float v : {bounds.origin.x, bounds.origin.y, bounds.size.width, bounds.size.height,
                          style.channel_px, style.band_px, style.band_opacity})
        mix_into(key, float_bits(v));
    // Packs both settings into one number without overlap: palette value 3 gives 6 when plain and
    // 7 when inverted.
    mix_into(key, static_cast<std::uint64_t>(style.palette) * 2 + (style.palette_inverted ? 1 : 0));
    mix_into(key, static_cast<std::uint64_t>(style.vision));
    mix_into(key, style.channel_mode ? 1 : 0);
    mix_into(key, style.best_sectors ? float_bits(style.sector_px) : 0);
    return key;
}

void paint_panel(kui::Window& window, const TrackMapFrame& frame, std::size_t panel,
                 std::optional<std::size_t> only, kui::Bounds bounds, const MapTransform& transform,
                 const MapPaintStyle& style) {
    // The paint function captures by reference, so it is only valid during this call. The cars
    // stay outside the layer and the key, so moving the cursor does not by itself call for new
    // paths.
    window.paint_layer(panel_layer_key(frame, panel, bounds, style), bounds,
                       [&] { paint_paths(window, frame, only, transform, style); });
    paint_cars(window, frame, only, transform, bounds);
}

}  // namespace

MapPaintStyle map_paint_style(const PersistedTrackMapWidget& saved, float rem) {
    // Scales all the widths with the root text size: a rem of 14 gives a unit of 1, a rem of 21
    // gives 1.5.
    const float unit = rem / root_px;
    const float w = clamped_line_width(saved.channel_line_width);
    MapPaintStyle style;
    style.channel_mode = saved.color_mode == TrackMapColorMode::channel;
    style.palette = saved.palette;
    style.palette_inverted = saved.palette_inverted;
    style.vision = active_colour_vision();
    const float band = saved.lap_line_width == TrackMapLineWidth::fixed ? w : 3.0F;
    style.band_px = band * unit;
    style.line_px = std::min(style.band_px, 1.5F * unit);
    style.outline_px = style.band_px + 3.0F * unit;
    // Without a saved opacity, the band is fainter over satellite imagery so that the ground shows
    // through. A saved value of 1.4 is cut to 1, while a value that is not finite gives 0.6 with
    // or without imagery.
    const float opacity =
        saved.band_opacity ? *saved.band_opacity : (saved.satellite_visible ? 0.35F : 0.6F);
    style.band_opacity = std::isfinite(opacity) ? std::clamp(opacity, 0.0F, 1.0F) : 0.6F;
    style.channel_px = w * unit;
    style.best_sectors = saved.color_mode == TrackMapColorMode::best_sectors;
    // A width of 6 at a unit of 1 gives a sector line of 10 with an outline of 13, and 15 within
    // 18 for the hovered sector.
    style.sector_px = outlined_width(w) * unit;
    style.sector_outline_px = style.sector_px + 3.0F * unit;
    style.hovered_inner_px = 1.5F * style.sector_px;
    style.hovered_outer_px = style.hovered_inner_px + 3.0F * unit;
    style.marker_radius_px = 5.0F * unit;
    // Room around the paths for the widest line and the car markers.
    const float line_room = style.channel_mode || style.best_sectors
                                ? outlined_width(w) / 2.0F * unit + 2.0F * unit
                                : style.outline_px / 2.0F + unit;
    // At a unit of 1 and a width of 6, the channel and sector modes need 10 / 2 + 2 = 7, more than
    // the 6 for a marker. With a lap band of 3 the line needs only 6 / 2 + 1 = 4, so the marker
    // decides.
    style.inset_px = std::max(line_room, style.marker_radius_px + unit);
    return style;
}

kui::Canvas map_panel_canvas(std::shared_ptr<TrackMapFrame> frame, std::size_t panel,
                             std::optional<std::size_t> lap, MapPaintStyle style,
                             MapUnderlay underlay) {
    // The callback owns a share of the frame and copies of the style and lap, since it can run
    // after this function has returned.
    return kui::canvas(
        [frame = std::move(frame), panel, lap, style, underlay = std::move(underlay)](
            kui::Bounds bounds, kui::Window& window, kui::App& app) {
            // Worked out at paint time because the panel's bounds are not known before.
            const MapTransform transform =
                frame->viewport.fit_to_track
                    ? fit_map(frame->extent, bounds, style.inset_px, frame->viewport.rotation)
                    : frame->viewport.cell_transform(bounds);
            // The list is not grown here, so it must already have an entry for this panel. A panel
            // beyond its end is still painted, but the pointer functions cannot find it.
            if (panel < frame->panels.size())
                frame->panels[panel] =
                    TrackMapPanel{.bounds = bounds, .transform = transform, .lap = lap};
            // Keeps the underlay, paths and cars inside the panel. Each push needs its pop, so an
            // early return between the two would leave the mask in force for later painting.
            window.push_content_mask(bounds);
            if (underlay)
                underlay(transform, bounds, window, app);
            paint_panel(window, *frame, panel, lap, bounds, transform, style);
            window.pop_content_mask();
        });
}

std::optional<double> map_point_x(const TrackMapFrame& frame, kui::Point at, float reach_px,
                                  const kui::App& app) {
    // No laps are drawn in this mode, so there is no lap position to point at.
    if (frame.best_sectors_mode)
        return std::nullopt;
    const auto panel = std::find_if(frame.panels.begin(), frame.panels.end(),
                                    [at](const TrackMapPanel& p) { return p.bounds.contains(at); });
    if (panel == frame.panels.end())
        return std::nullopt;
    const TrackMapLap* nearest_lap = nullptr;
    std::size_t nearest_index = 0;
    // The reach shrinks to the best distance so far. If it starts at 20 and the first lap has a
    // point 12 away, the next lap is searched within 12 only.
    float reach = reach_px;
    for (std::size_t i = 0; i < frame.laps.size(); ++i) {
        // A panel that shows one lap answers for that lap only, so the pointer cannot pick up a
        // lap that is not drawn there.
        if (panel->lap && *panel->lap != i)
            continue;
        const auto index = nearest_point(*frame.laps[i].path, panel->transform, at, reach);
        if (!index)
            continue;
        const kui::Point p = panel->transform.to_screen(*frame.laps[i].path->points[*index]);
        reach = std::hypot(p.x - at.x, p.y - at.y);
        nearest_lap = &frame.laps[i];
        nearest_index = *index;
    }
    if (!nearest_lap)
        return std::nullopt;
    // The position is converted to the axis the cursor uses at this moment. A lap with no value
    // there gives no result, and no other lap is tried in its place.
    const CursorAxis axis = app.global<CursorEntity>().entity.read(app).axis;
    const auto value =
        lap_value_on(*nearest_lap->view, axis, nearest_lap->path->positions[nearest_index]);
    if (!value)
        return std::nullopt;
    // The offset is applied last, in the units of the axis: a value of 1200 with an offset of -15
    // gives 1185.
    return *value + nearest_lap->axis_offset;
}

std::optional<std::size_t> map_sector_at(const TrackMapFrame& frame, kui::Point at,
                                         float reach_px) {
    const auto panel = std::find_if(frame.panels.begin(), frame.panels.end(),
                                    [at](const TrackMapPanel& p) { return p.bounds.contains(at); });
    if (panel == frame.panels.end() || !frame.sector_pieces)
        return std::nullopt;
    std::optional<std::size_t> nearest;
    float reach = reach_px;
    const std::vector<std::vector<Vec2>>& pieces = *frame.sector_pieces;
    for (std::size_t s = 0; s < pieces.size(); ++s) {
        // Distances are taken to the segments between points, so the middle of a long segment can
        // be hit as well. Writing i + 1 < size() keeps an empty piece from wrapping around, as
        // size() - 1 would. A piece with a single point has no segment and cannot be hit.
        for (std::size_t i = 0; i + 1 < pieces[s].size(); ++i) {
            const kui::Point a = panel->transform.to_screen(pieces[s][i]);
            const kui::Point b = panel->transform.to_screen(pieces[s][i + 1]);
            const double gap =
                telemetry::closest_approach({a.x, a.y}, {b.x, b.y}, {at.x, at.y}).distance;
            // A gap equal to the reach still counts. On a tie, as at a point shared by two
            // sectors, the later sector wins.
            if (gap <= reach) {
                reach = static_cast<float>(gap);
                nearest = s;
            }
        }
    }
    return nearest;
}

bool move_cursor_to_map_point(const TrackMapFrame& frame, kui::Point at, float reach_px,
                              kui::App& app) {
    const auto x = map_point_x(frame, at, reach_px, app);
    // With no point in reach the cursor is left as it was, and the false result tells the caller
    // so.
    if (!x)
        return false;
    app.update(app.global<CursorEntity>().entity,
               [x](CursorState& state, CursorContext& cx) { set_value(state, cx, *x, 0); });
    return true;
}

void hover_map_point(const TrackMapFrame& frame, std::optional<kui::Point> at, float reach_px,
                     kui::EntityId source, kui::App& app) {
    // Unlike a cursor move, this goes on without a value: when the pointer has left the map or is
    // near no lap, the empty result is what clears the hover.
    const auto x = at ? map_point_x(frame, *at, reach_px, app) : std::nullopt;
    // set_hover leaves an equal hover alone and clears only a hover this map owns.
    app.update(app.global<CursorEntity>().entity,
               [&](CursorState& state, CursorContext& cx) { set_hover(state, cx, source, x); });
}

}  // namespace kelvanor::desk::widgets
