#pragma once
// The two pieces a wide stroke is drawn from, a segment's body and a round part (a join or a
// round cap), in device pixels: the coverage of a pixel by each, and the span of each row that
// the piece may cover, so that only pixels near the piece are visited. A span holds every pixel
// whose coverage is not zero, a little more against rounding: the coverage alone decides what is
// drawn.

#include <algorithm>
#include <cmath>
#include <limits>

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

// The x offsets (from a point of the row) that one row of a piece may cover, narrowed by one
// linear bound after another.
struct RowSpan {
    float lo = -std::numeric_limits<float>::infinity();
    float hi = std::numeric_limits<float>::infinity();

    bool empty() const { return !(lo <= hi); }

    // Keeps the x with `k * x + c` within [low, high], each side widened against rounding. A
    // near-zero `k` moves `k * x` by less than the widening over any x a stroke reaches, so the
    // bound then holds for the whole row or for none of it.
    void narrow(float k, float c, float low, float high) {
        constexpr float slack = 1.0f / 64;
        low -= slack;
        high += slack;
        if (std::abs(k) < 1e-6f) {
            if (c < low || c > high)
                hi = -std::numeric_limits<float>::infinity();
            return;
        }
        float from = (low - c) / k, to = (high - c) / k;
        if (k < 0)
            std::swap(from, to);
        lo = std::max(lo, from);
        hi = std::min(hi, to);
    }
};

// The rows (pixel centres' y) a piece may cover.
struct RowRange {
    float top = 0, bottom = -1;
};

// The columns of a row whose centres (col + 0.5) lie within `span` from `origin_x`, within
// [min_col, max_col]; left > right when none.
struct ColumnRange {
    int left = 0, right = -1;
};

inline ColumnRange span_columns(const RowSpan& span, float origin_x, int min_col, int max_col) {
    if (span.empty())
        return {};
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

// Offsets from s.a.x.
inline RowSpan body_row_span(const Segment& s, float half, float py) {
    const float reach = half + 0.5f;
    const float qy = py - s.a.y;
    RowSpan x;
    x.narrow(s.uy, -qy * s.ux, -reach, reach);
    x.narrow(s.ux, qy * s.uy, body_first(s), body_last(s));
    return x;
}

inline float round_coverage(const RoundPart& r, float half, float px, float py) {
    const float qx = px - r.centre.x, qy = py - r.centre.y;
    if (qx * r.ax + qy * r.ay < 0 || qx * r.bx + qy * r.by > 0)
        return 0.f;
    return unit_clamp(half + 0.5f - std::hypot(qx, qy));
}

// Empty for a join so straight that it covers no pixel's centre. The wedge of a gentle turn lies
// within the quadrilateral of the centre, its two ends on the circle and the meeting point of the
// circle's tangents there: only the rows of that are visited.
inline RowRange round_rows(const RoundPart& r, float half) {
    const float reach = half + 0.5f;
    const float turn_cos = r.ax * r.bx + r.ay * r.by;
    constexpr float straight_cos = 1 - 1e-6f;
    if (turn_cos > straight_cos)
        return {};
    if (!(turn_cos > 0.5f))
        return {r.centre.y - reach, r.centre.y + reach};
    const float cross = r.ax * r.by - r.ay * r.bx;
    const float sign = cross > 0 ? 1.f : -1.f;
    const DevicePoint n1{r.ay * sign, -r.ax * sign}, n2{r.by * sign, -r.bx * sign};
    const float mx = n1.x + n2.x, my = n1.y + n2.y;
    const float apex = reach / std::sqrt((1 + turn_cos) / 2) / std::max(std::hypot(mx, my), 1e-6f);
    RowRange rows{r.centre.y, r.centre.y};
    for (const float dy : {n1.y * reach, n2.y * reach, my * apex}) {
        rows.top = std::min(rows.top, r.centre.y + dy);
        rows.bottom = std::max(rows.bottom, r.centre.y + dy);
    }
    return {rows.top - 1, rows.bottom + 1};
}

// Offsets from r.centre.x: between the wedge's two sides, within the circle.
inline RowSpan round_row_span(const RoundPart& r, float half, float py) {
    const float reach = half + 0.5f;
    const float qy = py - r.centre.y;
    const float inf = std::numeric_limits<float>::infinity();
    RowSpan x;
    x.narrow(0, qy, -reach, reach);  // rows beyond the circle are empty
    const float across = std::sqrt(std::max(0.f, reach * reach - qy * qy));
    x.narrow(1, 0, -across, across);
    x.narrow(r.ax, qy * r.ay, 0, inf);
    x.narrow(r.bx, qy * r.by, -inf, 0);
    return x;
}

}  // namespace kui::detail
