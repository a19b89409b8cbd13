// The screen geometry a track map keeps per lap between the frames that paint it.
#include "kelvanor-desk/widgets/track_map/track_map_screen_cache.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "kelvanor-desk/widgets/track_map/map_strokes.hpp"
#include "kelvanor-desk/widgets/track_map/track_map_view.hpp"

namespace kelvanor::desk::widgets {

namespace {

bool same_transform(const MapTransform& a, const MapTransform& b) {
    return a.scale == b.scale && a.map_centre.x == b.map_centre.x &&
           a.map_centre.y == b.map_centre.y && a.screen_centre.x == b.screen_centre.x &&
           a.screen_centre.y == b.screen_centre.y && a.rotation_deg == b.rotation_deg;
}

// A piece's ends on screen, with its bucket and place in its run; `joins_previous` when it starts
// where the piece before it ended, inside the same run.
struct ProjectedPiece {
    kui::Point from, to;
    std::uint8_t bucket = 0;
    bool first_in_run = true, last_in_run = true;
    bool joins_previous = false;
};

// Each piece's ends mapped once: a piece starting where the one before it ended (as the pieces of
// a run do) takes that end's screen point.
std::vector<ProjectedPiece> projected_pieces(const ChannelPieces& pieces,
                                             const MapTransform& transform) {
    const MapProjection to_screen(transform);
    std::vector<ProjectedPiece> out;
    out.reserve(pieces.size());
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const ChannelPiece& piece = pieces[i];
        const bool follows =
            i > 0 && pieces[i - 1].to.x == piece.from.x && pieces[i - 1].to.y == piece.from.y;
        out.push_back({.from = follows ? out.back().to : to_screen(piece.from),
                       .to = to_screen(piece.to),
                       .bucket = piece.bucket,
                       .first_in_run = piece.first_in_run,
                       .last_in_run = piece.last_in_run,
                       .joins_previous = follows && !piece.first_in_run});
    }
    return out;
}

// `at` moved `shift` pixels along the normal (-dy, dx) of its run's direction there, from the
// point before it to the point after it (or from `at` itself at a run's end); where the run has
// no direction there the point stays. The one rule for a nested lap's path and its pieces, so
// that the coloured line keeps to the middle of the lap's ribbon through the bends.
kui::Point shifted_point(const std::optional<kui::Point>& before, kui::Point at,
                         const std::optional<kui::Point>& after, float shift) {
    const kui::Point from = before ? *before : at;
    const kui::Point to = after ? *after : at;
    const float dx = to.x - from.x;
    const float dy = to.y - from.y;
    const float length = std::hypot(dx, dy);
    if (!(length > std::numeric_limits<float>::epsilon()) || !std::isfinite(length))
        return at;
    return {at.x - dy / length * shift, at.y + dx / length * shift};
}

// A nested lap's pieces `shift` pixels to the side of the track, each end moved as the point of
// the lap's path there is (shifted_sideways): the pieces that join one another form the run whose
// direction at each end sets the way it moves. A piece and the next one keep sharing their end.
void shift_pieces_sideways(std::vector<ProjectedPiece>& pieces, float shift) {
    if (shift == 0.0F)
        return;
    std::optional<kui::Point> before;  // the end before the one being moved, where it lay
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        ProjectedPiece& piece = pieces[i];
        if (!piece.joins_previous) {
            before = piece.from;
            piece.from = shifted_point(std::nullopt, piece.from, piece.to, shift);
        }
        const bool joined = i + 1 < pieces.size() && pieces[i + 1].joins_previous;
        const kui::Point end = piece.to;
        piece.to = shifted_point(before, end,
                                 joined ? std::optional(pieces[i + 1].to) : std::nullopt, shift);
        if (joined)
            pieces[i + 1].from = piece.to;
        before = end;
    }
}

// A piece on screen: where it starts, its direction and length.
struct ScreenPiece {
    kui::Point from;
    float ux = 0.0F, uy = 0.0F, length = 0.0F;
    kui::Point to() const { return {from.x + ux * length, from.y + uy * length}; }
};

std::optional<ScreenPiece> screen_piece(const ProjectedPiece& piece) {
    const kui::Point a = piece.from;
    const kui::Point b = piece.to;
    const float length = std::hypot(b.x - a.x, b.y - a.y);
    if (!(length > std::numeric_limits<float>::epsilon()))
        return std::nullopt;
    const float ux = (b.x - a.x) / length;
    const float uy = (b.y - a.y) / length;
    return ScreenPiece{.from = a, .ux = ux, .uy = uy, .length = length};
}

// The piece at `next` with the pieces of its bucket that continue it while it is shorter on
// screen than a device pixel (at `scale`), as one; `next` moves past them. A lap of thousands of
// samples in a small panel would otherwise fill thousands of quads and joints that each cover
// less than a pixel. The lap's own line drops the same points (screen_points), so that a nested
// lap's coloured line keeps to the middle of its ribbon.
ProjectedPiece merged_piece(const std::vector<ProjectedPiece>& pieces, std::size_t& next,
                            float scale) {
    ProjectedPiece merged = pieces[next++];
    const kui::Point start = merged.from;
    while (!merged.last_in_run && next < pieces.size() && pieces[next].joins_previous &&
           pieces[next].bucket == merged.bucket) {
        if (!within_device_pixel(start, merged.to, scale))
            break;
        merged.to = pieces[next].to;
        merged.last_in_run = pieces[next].last_in_run;
        ++next;
    }
    return merged;
}

// How far a piece's line reaches past its end inside its run: half the line's width, but at most
// half the piece, so that a short piece does not reach over the next one.
float reach_past_end(const ScreenPiece& piece, float width) {
    return std::min(width / 2.0F, piece.length / 2.0F);
}

// The round joint where a run changes colour at `at`, after a piece heading (ux, uy): the line of
// the earlier colour ends flat a little past the point, which after a piece shorter than the line
// is wide would leave a notch on the outside of a sharp bend. A short stroke forth and back
// through the point along the piece, whose two turns the round joins close, covers the disc of
// half the line's width around it in that colour.
void add_joint(kui::Path& path, kui::Point at, float ux, float uy, float width) {
    const float step = width / 16.0F;
    const kui::Point ahead{at.x + ux * step, at.y + uy * step};
    const kui::Point behind{at.x - ux * step, at.y - uy * step};
    // So far off screen that the step is lost in the coordinates: nothing there is seen.
    if (ahead == at || behind == at)
        return;
    path.move_to(at).line_to(ahead).line_to(behind).line_to(at);
}

// The pieces of one bucket from `next` on that follow each other along the lap, as one subpath
// of a stroke with flat ends and round joins (bucket_stroke); `next` moves past them. Where the
// bucket changes inside a run the subpath reaches past the change (into the neighbouring colour)
// so that no crack opens between the colours, and ends with a round joint there; so it does where
// the run goes on through a piece that is not drawn. At the first and last point of a run it ends
// flat on the point, so a gap in the lap stays open however short it is on screen.
void add_run(kui::Path& path, const std::vector<ProjectedPiece>& pieces, std::size_t& next,
             float width, float scale) {
    const std::size_t bucket = pieces[next].bucket;
    const bool starts_run = pieces[next].first_in_run;
    std::optional<ScreenPiece> last;
    bool continues = false;
    do {
        const ProjectedPiece piece = merged_piece(pieces, next, scale);
        continues = !piece.last_in_run;
        const auto on_screen = screen_piece(piece);
        if (!on_screen)
            continue;
        if (last) {
            path.line_to(on_screen->from);
        } else {
            const float back = starts_run ? 0.0F : reach_past_end(*on_screen, width);
            path.move_to({on_screen->from.x - on_screen->ux * back,
                          on_screen->from.y - on_screen->uy * back});
        }
        last = on_screen;
    } while (continues && next < pieces.size() && pieces[next].joins_previous &&
             pieces[next].bucket == bucket);
    if (!last)
        return;
    const kui::Point end = last->to();
    const float on = continues ? reach_past_end(*last, width) : 0.0F;
    path.line_to({end.x + last->ux * on, end.y + last->uy * on});
    if (continues)
        add_joint(path, end, last->ux, last->uy, width);
}

}  // namespace

ScreenPoints shifted_sideways(const ScreenPoints& points, float shift) {
    ScreenPoints out = points;
    if (shift == 0.0F)
        return out;
    for (std::size_t i = 0; i < points.size(); ++i)
        if (points[i])
            out[i] = shifted_point(i > 0 ? points[i - 1] : std::nullopt, *points[i],
                                   i + 1 < points.size() ? points[i + 1] : std::nullopt, shift);
    return out;
}

kui::StrokeStyle bucket_stroke(float width) {
    return kui::StrokeStyle{.width = width,
                            .cap = kui::LineCap::butt,
                            .join = kui::LineJoin::round,
                            .dashes = {},
                            .dash_offset = 0,
                            .antialias = true};
}

const ScreenPoints& TrackMapScreenCache::points(std::uint64_t lap,
                                                const std::shared_ptr<const LapPath>& path,
                                                const MapTransform& transform, float scale,
                                                float shift, MissingPoint missing) {
    Lap& held = laps_[lap];
    if (held.path != path || held.scale != scale || held.shift != shift ||
        held.missing != missing || !same_transform(held.points_transform, transform)) {
        held.points = path
                          ? shifted_sideways(screen_points(*path, transform, scale, missing), shift)
                          : ScreenPoints{};
        held.path = path;
        held.scale = scale;
        held.shift = shift;
        held.missing = missing;
        held.points_transform = transform;
    }
    return held.points;
}

const BucketPaths& TrackMapScreenCache::buckets(std::uint64_t lap,
                                                const std::shared_ptr<const ChannelPieces>& pieces,
                                                const MapTransform& transform, float width,
                                                float scale, float shift) {
    Lap& held = laps_[lap];
    if (!held.buckets || held.pieces != pieces || held.width != width ||
        held.buckets_scale != scale || held.buckets_shift != shift ||
        !same_transform(held.buckets_transform, transform)) {
        held.buckets = std::make_unique<BucketPaths>();
        if (pieces) {
            std::vector<ProjectedPiece> projected = projected_pieces(*pieces, transform);
            shift_pieces_sideways(projected, shift);
            for (std::size_t i = 0; i < projected.size();)
                add_run((*held.buckets)[projected[i].bucket], projected, i, width, scale);
        }
        held.pieces = pieces;
        held.width = width;
        held.buckets_scale = scale;
        held.buckets_shift = shift;
        held.buckets_transform = transform;
    }
    return *held.buckets;
}

void TrackMapScreenCache::keep_only(const std::vector<std::uint64_t>& kept) {
    std::erase_if(laps_, [&](const auto& entry) {
        return std::find(kept.begin(), kept.end(), entry.first) == kept.end();
    });
}

}  // namespace kelvanor::desk::widgets
