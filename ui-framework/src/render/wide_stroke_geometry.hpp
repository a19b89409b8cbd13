#pragma once
// The two pieces a wide stroke is drawn from, a segment's body and a round part (a join or a
// round cap), in device pixels: the coverage of a pixel by each, and the span of each row that
// the piece may cover, so that only pixels near the piece are visited. A span holds every pixel
// whose coverage is not zero, a little more against rounding: the coverage alone decides what is
// drawn.

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace kui::detail {

struct DevicePoint {
    float x = 0, y = 0;
};

inline float unit_clamp(float v) {
    return std::clamp(v, 0.f, 1.f);
}

// One segment of a subpath: its start, direction and length, and whether each end is the
// subpath's own under a flat cap (antialiased across the end) or meets a join or a round cap
// (cut exactly there: the join or cap covers what lies beyond).
struct Segment {
    DevicePoint a;
    float ux = 0, uy = 0, length = 0;
    bool flat_start = false, flat_end = false;
};

// The round part at `centre`: the points within the half width of it on the far side of the line
// through it across `a` and on the near side of the one across `b` (unit directions), that is the
// outer wedge of a join from direction a to direction b, or a round cap when both are the
// direction away from the line.
struct RoundPart {
    DevicePoint centre;
    float ax = 0, ay = 0, bx = 0, by = 0;
};

// One side of a piece along the rows: the x offset `at + per_row * qy` from the piece's origin on
// the row `qy` below it.
struct Side {
    float at = 0, per_row = 0;

    float x(float qy) const { return at + per_row * qy; }
};

inline constexpr Side no_left_side{-std::numeric_limits<float>::infinity(), 0};
inline constexpr Side no_right_side{std::numeric_limits<float>::infinity(), 0};

// The x offsets of a row that a piece may cover: right of both left sides, left of both right
// sides, within `across` of the origin (a round part's circle).
struct RowSpan {
    float lo = 0, hi = -1;
};

struct Sides {
    Side left[2] = {no_left_side, no_left_side};
    Side right[2] = {no_right_side, no_right_side};

    RowSpan span(float qy, float across = std::numeric_limits<float>::infinity()) const {
        return {std::max({left[0].x(qy), left[1].x(qy), -across}),
                std::min({right[0].x(qy), right[1].x(qy), across})};
    }
};

// The pieces' sides are widened by this much against rounding: the coverage alone decides.
inline constexpr float side_slack = 1.0f / 64;

// The sides of the band of x where `k * x + c * qy` lies within [low, high]. A band that does not
// depend on x (`k` near zero, where `k * x` moves by less than the slack over any x a stroke
// reaches) is left to the rows the piece visits and to its coverage.
inline void add_band(Side& left, Side& right, float k, float c, float low, float high) {
    if (std::abs(k) < 1e-6f) {
        left = no_left_side;
        right = no_right_side;
        return;
    }
    Side from{(low - side_slack) / k, -c / k}, to{(high + side_slack) / k, -c / k};
    if (k < 0)
        std::swap(from, to);
    left = from;
    right = to;
}

// The rows (pixel centres' y) a piece may cover, from `top` to `bottom`.
struct RowRange {
    float top = 0, bottom = -1;
};

// The first and the last row whose centre (row + 0.5) lies within `rows`, within [min_row,
// max_row].
inline std::pair<int, int> range_rows(RowRange rows, int min_row, int max_row) {
    return {std::max(min_row, static_cast<int>(std::ceil(rows.top - side_slack - 0.5f))),
            std::min(max_row, static_cast<int>(std::floor(rows.bottom + side_slack - 0.5f)))};
}

// The columns of a row whose centres (col + 0.5) lie within `span` from `origin_x`, within
// [min_col, max_col]; first > last when none.
inline std::pair<int, int> span_columns(RowSpan span, float origin_x, int min_col, int max_col) {
    if (!(span.lo <= span.hi))
        return {0, -1};
    return {std::max(min_col, static_cast<int>(std::ceil(origin_x + span.lo - 0.5f))),
            std::min(max_col, static_cast<int>(std::floor(origin_x + span.hi - 0.5f)))};
}

// The coverage of the pixel centred at (px, py) by the segment's body of half width `half`: one
// minus the distance beyond the edge, over the half pixel either side of it.
inline float body_coverage(const Segment& s, float half, float px, float py) {
    const float qx = px - s.a.x, qy = py - s.a.y;
    const float along = qx * s.ux + qy * s.uy;
    float cover = unit_clamp(half + 0.5f - std::abs(qx * s.uy - qy * s.ux));
    if (s.flat_start)
        cover *= unit_clamp(0.5f + along);
    else if (along < 0)
        return 0;
    if (s.flat_end)
        cover *= unit_clamp(0.5f + s.length - along);
    else if (along > s.length)
        return 0;
    return cover;
}

// The body's pixels lie less than `half + 0.5` across from the segment, from its start to its end
// (half a pixel further at a flat end): a turned rectangle.
inline float body_first(const Segment& s) {
    return s.flat_start ? -0.5f : 0.f;
}
inline float body_last(const Segment& s) {
    return s.flat_end ? s.length + 0.5f : s.length;
}

inline RowRange body_rows(const Segment& s, float half) {
    const float reach = half + 0.5f;
    RowRange rows{std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
    for (const float along : {body_first(s), body_last(s)})
        for (const float across : {-reach, reach}) {
            const float y = s.a.y + along * s.uy - across * s.ux;
            rows.top = std::min(rows.top, y);
            rows.bottom = std::max(rows.bottom, y);
        }
    return rows;
}

// Offsets from s.a.x: less than `half + 0.5` across, within the ends along.
inline Sides body_sides(const Segment& s, float half) {
    const float reach = half + 0.5f;
    Sides sides;
    add_band(sides.left[0], sides.right[0], s.uy, -s.ux, -reach, reach);
    add_band(sides.left[1], sides.right[1], s.ux, s.uy, body_first(s), body_last(s));
    return sides;
}

inline float round_coverage(const RoundPart& r, float half, float px, float py) {
    const float qx = px - r.centre.x, qy = py - r.centre.y;
    if (qx * r.ax + qy * r.ay < 0 || qx * r.bx + qy * r.by > 0)
        return 0.f;
    return unit_clamp(half + 0.5f - std::sqrt(qx * qx + qy * qy));
}

// Empty for a join so straight that it covers no pixel's centre; otherwise the rows of the wedge,
// from the highest to the lowest of its centre, the ends of its two sides on the circle, and the
// circle's top and bottom where the wedge holds them.
inline RowRange round_rows(const RoundPart& r, float half) {
    constexpr float straight_cos = 1 - 1e-6f;
    if (r.ax * r.bx + r.ay * r.by > straight_cos)
        return {};
    const float reach = half + 0.5f;
    constexpr float leeway = 1e-6f;  // a side lies in the wedge despite rounding
    const auto in_wedge = [&](float x, float y) {
        return x * r.ax + y * r.ay >= -leeway && x * r.bx + y * r.by <= leeway;
    };
    RowRange rows{r.centre.y, r.centre.y};
    // Each side runs across `a` or across `b`, one way or the other.
    for (const DevicePoint d :
         {DevicePoint{-r.ay, r.ax}, DevicePoint{r.ay, -r.ax}, DevicePoint{-r.by, r.bx},
          DevicePoint{r.by, -r.bx}, DevicePoint{0, 1}, DevicePoint{0, -1}})
        if (in_wedge(d.x, d.y)) {
            rows.top = std::min(rows.top, r.centre.y + d.y * reach);
            rows.bottom = std::max(rows.bottom, r.centre.y + d.y * reach);
        }
    return rows;
}

// Offsets from r.centre.x: on the far side of the line across `a`, on the near side of the one
// across `b`; each row within the circle besides.
inline Sides round_sides(const RoundPart& r) {
    const float inf = std::numeric_limits<float>::infinity();
    Sides sides;
    add_band(sides.left[0], sides.right[0], r.ax, r.ay, 0, inf);
    add_band(sides.left[1], sides.right[1], r.bx, r.by, -inf, 0);
    return sides;
}

inline float round_across(float half, float qy) {
    const float reach = half + 0.5f;
    return std::sqrt(std::max(0.f, reach * reach - qy * qy)) + side_slack;
}

}  // namespace kui::detail
