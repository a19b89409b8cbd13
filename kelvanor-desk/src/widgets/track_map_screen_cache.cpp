// The screen geometry a track map keeps per lap between the frames that paint it.
#include "kelvanor-desk/widgets/track_map_screen_cache.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "kelvanor-desk/widgets/map_strokes.hpp"
#include "kelvanor-desk/widgets/track_map_view.hpp"

namespace kelvanor::desk::widgets {

namespace {

bool same_transform(const MapTransform& a, const MapTransform& b) {
    return a.scale == b.scale && a.map_centre.x == b.map_centre.x &&
           a.map_centre.y == b.map_centre.y && a.screen_centre.x == b.screen_centre.x &&
           a.screen_centre.y == b.screen_centre.y && a.rotation_deg == b.rotation_deg;
}

// The round joint at a piece's end: an octagon turning the same way as the pieces' quads, so
// that overlapping shapes of one bucket add up instead of cancelling.
void add_joint(kui::Path& path, kui::Point centre, float radius) {
    constexpr int sides = 8;
    // The octagon's corners on the unit circle, worked out once: a lap has thousands of joints.
    static const std::array<kui::Point, sides> corners = [] {
        constexpr float step = 2.0F * 3.14159265F / sides;
        std::array<kui::Point, sides> out{};
        for (int k = 0; k < sides; ++k)
            out[static_cast<std::size_t>(k)] = {std::cos(-step * static_cast<float>(k)),
                                                std::sin(-step * static_cast<float>(k))};
        return out;
    }();
    path.move_to({centre.x + radius * corners[0].x, centre.y + radius * corners[0].y});
    for (std::size_t k = 1; k < corners.size(); ++k)
        path.line_to({centre.x + radius * corners[k].x, centre.y + radius * corners[k].y});
    path.close();
}

// A piece as a filled quad of the line's width, stretched by up to half the width over the
// ends that other pieces continue, with a joint where the next piece starts. Filled shapes
// cost a fraction of a wide stroke with round caps.
// A nested lap's piece lies `shift` pixels to the side of the track, along the normal
// (-dy, dx) of its own direction on screen.
void add_piece(kui::Path& path, const ChannelPiece& piece, const MapTransform& transform,
               float half_width, float shift) {
    kui::Point a = transform.to_screen(piece.from);
    kui::Point b = transform.to_screen(piece.to);
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    const float length = std::hypot(dx, dy);
    if (!(length > std::numeric_limits<float>::epsilon()))
        return;
    const float ux = dx / length;
    const float uy = dy / length;
    a = {a.x - uy * shift, a.y + ux * shift};
    b = {b.x - uy * shift, b.y + ux * shift};
    const float e = std::min(half_width, length / 2.0F);
    const kui::Point start = piece.first_in_run ? a : kui::Point{a.x - e * ux, a.y - e * uy};
    const kui::Point end = piece.last_in_run ? b : kui::Point{b.x + e * ux, b.y + e * uy};
    const float nx = -uy * half_width;
    const float ny = ux * half_width;
    path.move_to({start.x + nx, start.y + ny})
        .line_to({end.x + nx, end.y + ny})
        .line_to({end.x - nx, end.y - ny})
        .line_to({start.x - nx, start.y - ny})
        .close();
    if (!piece.last_in_run)
        add_joint(path, b, half_width);
}

// The piece at `next` with the pieces of its bucket that continue it while it is shorter on
// screen than a pixel, as one; `next` moves past them. A lap of thousands of samples in a small
// panel would otherwise fill thousands of quads and joints that each cover less than a pixel.
ChannelPiece merged_piece(const ChannelPieces& pieces, std::size_t& next,
                          const MapTransform& transform) {
    constexpr float least_piece_px = 0.75F;
    ChannelPiece merged = pieces[next++];
    const kui::Point start = transform.to_screen(merged.from);
    while (!merged.last_in_run && next < pieces.size() && !pieces[next].first_in_run &&
           pieces[next].bucket == merged.bucket) {
        const kui::Point end = transform.to_screen(merged.to);
        if (std::abs(end.x - start.x) >= least_piece_px ||
            std::abs(end.y - start.y) >= least_piece_px)
            break;
        merged.to = pieces[next].to;
        merged.last_in_run = pieces[next].last_in_run;
        ++next;
    }
    return merged;
}

}  // namespace

ScreenPoints shifted_sideways(const ScreenPoints& points, float shift) {
    ScreenPoints out = points;
    if (shift == 0.0F)
        return out;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (!points[i])
            continue;
        // The local direction: from the point before to the point after, within the run.
        const kui::Point from = i > 0 && points[i - 1] ? *points[i - 1] : *points[i];
        const kui::Point to = i + 1 < points.size() && points[i + 1] ? *points[i + 1] : *points[i];
        const float dx = to.x - from.x;
        const float dy = to.y - from.y;
        const float length = std::hypot(dx, dy);
        if (!(length > std::numeric_limits<float>::epsilon()) || !std::isfinite(length))
            continue;
        out[i] = kui::Point{points[i]->x - dy / length * shift, points[i]->y + dx / length * shift};
    }
    return out;
}

const ScreenPoints& TrackMapScreenCache::points(std::uint64_t lap,
                                                const std::shared_ptr<const LapPath>& path,
                                                const MapTransform& transform, float shift) {
    Lap& held = laps_[lap];
    if (held.path != path || held.shift != shift ||
        !same_transform(held.points_transform, transform)) {
        held.points =
            path ? shifted_sideways(screen_points(*path, transform), shift) : ScreenPoints{};
        held.path = path;
        held.shift = shift;
        held.points_transform = transform;
    }
    return held.points;
}

const BucketPaths& TrackMapScreenCache::buckets(std::uint64_t lap,
                                                const std::shared_ptr<const ChannelPieces>& pieces,
                                                const MapTransform& transform, float width,
                                                float shift) {
    Lap& held = laps_[lap];
    if (!held.buckets || held.pieces != pieces || held.width != width ||
        held.buckets_shift != shift || !same_transform(held.buckets_transform, transform)) {
        held.buckets = std::make_unique<BucketPaths>();
        if (pieces)
            for (std::size_t i = 0; i < pieces->size();) {
                const ChannelPiece piece = merged_piece(*pieces, i, transform);
                add_piece((*held.buckets)[piece.bucket], piece, transform, width / 2.0F, shift);
            }
        held.pieces = pieces;
        held.width = width;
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
