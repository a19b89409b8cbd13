#include "render/wide_stroke_raster.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "render/coverage_blend.hpp"

namespace kui::detail {

namespace {

struct DevicePoint {
    float x = 0, y = 0;
};

// Coverage per pixel of the area the stroke may touch, row by row, reused between strokes: only
// the touched span of each row is visited again, to blend and to clear it.
struct StrokeGrid {
    int x0 = 0, y0 = 0, width = 0, height = 0;
    std::vector<float> cover;
    std::vector<int> span_min, span_max;

    void reset(int left, int top, int w, int h) {
        x0 = left;
        y0 = top;
        width = w;
        height = h;
        const std::size_t cells = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
        if (cover.size() < cells)
            cover.assign(cells, 0.f);
        span_min.assign(static_cast<std::size_t>(h), std::numeric_limits<int>::max());
        span_max.assign(static_cast<std::size_t>(h), -1);
    }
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

// Every pixel of rows `top`..`bottom` between `left(py)` and `right(py)` (pixel centres' x) given
// `coverage(px, py)`, the largest kept.
template <class Span, class Coverage>
void deposit_rows(StrokeGrid& grid, float top_y, float bottom_y, Span&& span, Coverage&& coverage) {
    const int top = std::max(grid.y0, static_cast<int>(std::floor(top_y)));
    const int bottom = std::min(grid.y0 + grid.height - 1, static_cast<int>(std::ceil(bottom_y)));
    for (int row = top; row <= bottom; ++row) {
        const float py = static_cast<float>(row) + 0.5f;
        const auto [lo, hi] = span(py);
        const int left = std::max(grid.x0, static_cast<int>(std::floor(lo)));
        const int right = std::min(grid.x0 + grid.width - 1, static_cast<int>(std::ceil(hi)));
        if (left > right)
            continue;
        const std::size_t r = static_cast<std::size_t>(row - grid.y0);
        float* cells = grid.cover.data() + r * static_cast<std::size_t>(grid.width) - grid.x0;
        bool touched = false;
        for (int col = left; col <= right; ++col) {
            const float c = coverage(static_cast<float>(col) + 0.5f, py);
            if (c > cells[col]) {
                cells[col] = c;
                touched = true;
            }
        }
        if (touched) {
            grid.span_min[r] = std::min(grid.span_min[r], left);
            grid.span_max[r] = std::max(grid.span_max[r], right);
        }
    }
}

void rasterise_body(StrokeGrid& grid, const Segment& s, float half) {
    const float reach = half + 0.5f;
    const DevicePoint b{s.a.x + s.ux * s.length, s.a.y + s.uy * s.length};
    const float dy = b.y - s.a.y;
    // A pixel within `reach` of the segment lies within `reach` across of a point of it no more
    // than `reach` above or below: the span of those points, widened by `reach`.
    const auto span = [&](float py) -> std::pair<float, float> {
        float t0 = 0, t1 = 1;
        if (std::abs(dy) > std::numeric_limits<float>::epsilon()) {
            const float lo = (py - reach - s.a.y) / dy, hi = (py + reach - s.a.y) / dy;
            t0 = std::max(0.f, std::min(lo, hi));
            t1 = std::min(1.f, std::max(lo, hi));
            if (t0 > t1)
                return {1, 0};
        }
        const float xa = s.a.x + (b.x - s.a.x) * t0, xb = s.a.x + (b.x - s.a.x) * t1;
        return {std::min(xa, xb) - reach, std::max(xa, xb) + reach};
    };
    deposit_rows(grid, std::min(s.a.y, b.y) - reach, std::max(s.a.y, b.y) + reach, span,
                 [&](float px, float py) { return body_coverage(s, half, px, py); });
}

// The round part at `centre`: the points within `half` of it on the far side of the line through
// it across (ax, ay) and on the near side of the one across (bx, by), that is the outer wedge of a
// join from direction a to direction b, or a round cap when both are the direction away from the
// line. Only the wedge's box is visited: a join of nearly straight segments covers a sliver.
void rasterise_round(StrokeGrid& grid, DevicePoint centre, float ax, float ay, float bx, float by,
                     float half) {
    const float reach = half + 0.5f;
    float lo_x = centre.x - reach, hi_x = centre.x + reach;
    float lo_y = centre.y - reach, hi_y = centre.y + reach;
    const float turn_cos = ax * bx + ay * by;
    constexpr float straight_cos = 1 - 1e-6f;  // a join this straight covers no pixel's centre
    if (turn_cos > straight_cos)
        return;
    if (turn_cos > 0.5f) {
        // Within the quadrilateral of the centre, the wedge's two ends on the circle and the
        // meeting point of the circle's tangents there.
        const float cross = ax * by - ay * bx;
        const float sign = cross > 0 ? 1.f : -1.f;
        const DevicePoint n1{ay * sign, -ax * sign}, n2{by * sign, -bx * sign};
        const float mx = n1.x + n2.x, my = n1.y + n2.y;
        const float apex =
            reach / std::sqrt((1 + turn_cos) / 2) / std::max(std::hypot(mx, my), 1e-6f);
        lo_x = hi_x = centre.x;
        lo_y = hi_y = centre.y;
        for (const DevicePoint d :
             {DevicePoint{n1.x * reach, n1.y * reach}, DevicePoint{n2.x * reach, n2.y * reach},
              DevicePoint{mx * apex, my * apex}}) {
            lo_x = std::min(lo_x, centre.x + d.x);
            hi_x = std::max(hi_x, centre.x + d.x);
            lo_y = std::min(lo_y, centre.y + d.y);
            hi_y = std::max(hi_y, centre.y + d.y);
        }
        lo_x -= 1;
        hi_x += 1;
        lo_y -= 1;
        hi_y += 1;
    }
    deposit_rows(
        grid, lo_y, hi_y,
        [&](float) {
            return std::pair{lo_x, hi_x};
        },
        [&](float px, float py) {
            const float qx = px - centre.x, qy = py - centre.y;
            if (qx * ax + qy * ay < 0 || qx * bx + qy * by > 0)
                return 0.f;
            return unit_clamp(half + 0.5f - std::hypot(qx, qy));
        });
}

// The subpaths as device points: false for what this rasteriser leaves to the general stroker.
bool device_subpaths(const std::vector<PathCommand>& commands, const QTransform& transform,
                     std::vector<std::vector<DevicePoint>>& out) {
    const float sx = static_cast<float>(transform.m11()), sy = static_cast<float>(transform.m22());
    const float tx = static_cast<float>(transform.dx()), ty = static_cast<float>(transform.dy());
    for (const PathCommand& c : commands) {
        if (c.kind == PathCommand::Kind::move_to)
            out.emplace_back();
        else if (c.kind != PathCommand::Kind::line_to || out.empty())
            return false;
        const DevicePoint p{c.p.x * sx + tx, c.p.y * sy + ty};
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            return false;
        if (out.back().empty() || out.back().back().x != p.x || out.back().back().y != p.y)
            out.back().push_back(p);
    }
    // A lone move_to draws nothing; a subpath of no length would be a dot.
    std::erase_if(out, [](const auto& points) { return points.empty(); });
    return std::ranges::none_of(out, [](const auto& points) { return points.size() < 2; });
}

// A square cap is a flat cap half the width further on.
void extend_ends(std::vector<DevicePoint>& points, float by) {
    const auto extend = [by](DevicePoint& end, DevicePoint towards) {
        const float dx = end.x - towards.x, dy = end.y - towards.y;
        const float length = std::hypot(dx, dy);
        end = {end.x + dx / length * by, end.y + dy / length * by};
    };
    extend(points.front(), points[1]);
    extend(points.back(), points[points.size() - 2]);
}

void blend_grid(QImage& target, StrokeGrid& grid, Hsla color, float opacity) {
    const Rgba rgba = to_rgba(color);
    const float alpha = rgba.a * std::clamp(opacity, 0.f, 1.f);
    const float src[4] = {rgba.r * alpha * 255, rgba.g * alpha * 255, rgba.b * alpha * 255, alpha};
    uchar* bits = target.bits();  // the painter's own buffer: no copy while it is not shared
    const qsizetype stride = target.bytesPerLine();
    for (int r = 0; r < grid.height; ++r) {
        const int left = grid.span_min[static_cast<std::size_t>(r)];
        const int right = grid.span_max[static_cast<std::size_t>(r)];
        if (left > right)
            continue;
        auto* row = reinterpret_cast<QRgb*>(bits + stride * (r + grid.y0));
        float* cells = grid.cover.data() + static_cast<std::size_t>(r) * grid.width - grid.x0;
        for (int col = left; col <= right; ++col) {
            if (cells[col] > 0) {
                blend_covered(row[col], src, cells[col]);
                cells[col] = 0;
            }
        }
    }
}

// The device pixels the stroke may touch within the clip; empty when none.
QRect touched_pixels(const std::vector<std::vector<DevicePoint>>& subpaths, float reach,
                     const QRectF& clip, const QImage& target) {
    float lo_x = std::numeric_limits<float>::infinity(), lo_y = lo_x, hi_x = -lo_x, hi_y = -lo_x;
    for (const auto& points : subpaths)
        for (const DevicePoint p : points) {
            lo_x = std::min(lo_x, p.x);
            hi_x = std::max(hi_x, p.x);
            lo_y = std::min(lo_y, p.y);
            hi_y = std::max(hi_y, p.y);
        }
    const QRectF area =
        QRectF(QPointF(lo_x - reach, lo_y - reach), QPointF(hi_x + reach, hi_y + reach))
            .intersected(clip)
            .intersected(QRectF(0, 0, target.width(), target.height()));
    if (area.isEmpty())
        return {};
    QRect pixels(
        QPoint(static_cast<int>(std::floor(area.left())), static_cast<int>(std::floor(area.top()))),
        QPoint(static_cast<int>(std::ceil(area.right())) - 1,
               static_cast<int>(std::ceil(area.bottom())) - 1));
    // Partly covered edge pixels of the clip are left to the edge they belong to.
    return pixels & QRect(QPoint(static_cast<int>(std::ceil(clip.left() - 0.001)),
                                 static_cast<int>(std::ceil(clip.top() - 0.001))),
                          QPoint(static_cast<int>(std::floor(clip.right() + 0.001)) - 1,
                                 static_cast<int>(std::floor(clip.bottom() + 0.001)) - 1));
}

// The subpath's segments, the round joins between them and, with `round_caps`, its round ends.
void rasterise_subpath(StrokeGrid& grid, const std::vector<DevicePoint>& points, float half,
                       bool round_caps) {
    const std::size_t last = points.size() - 2;
    Segment before;
    for (std::size_t i = 0; i <= last; ++i) {
        const float dx = points[i + 1].x - points[i].x, dy = points[i + 1].y - points[i].y;
        const float length = std::hypot(dx, dy);
        const Segment s{.a = points[i],
                        .ux = dx / length,
                        .uy = dy / length,
                        .length = length,
                        .flat_start = !round_caps && i == 0,
                        .flat_end = !round_caps && i == last};
        rasterise_body(grid, s, half);
        if (i > 0)
            rasterise_round(grid, s.a, before.ux, before.uy, s.ux, s.uy, half);
        else if (round_caps)
            rasterise_round(grid, s.a, -s.ux, -s.uy, s.ux, s.uy, half);
        if (i == last && round_caps)
            rasterise_round(grid, points[i + 1], s.ux, s.uy, -s.ux, -s.uy, half);
        before = s;
    }
}

}  // namespace

bool paint_wide_stroke_fast(QImage& target, const QTransform& transform, const QRectF& clip,
                            const std::vector<PathCommand>& commands, Hsla color,
                            float device_width, LineCap cap, float opacity) {
    if (transform.type() > QTransform::TxScale || !(device_width > 0) ||
        device_width > wide_stroke_max_width)
        return false;
    if (target.format() != QImage::Format_ARGB32_Premultiplied &&
        target.format() != QImage::Format_RGB32)
        return false;
    static thread_local std::vector<std::vector<DevicePoint>> subpaths;
    subpaths.clear();
    if (!device_subpaths(commands, transform, subpaths))
        return false;
    const float half = device_width / 2;
    if (cap == LineCap::square)
        for (auto& points : subpaths)
            extend_ends(points, half);
    const QRect pixels = touched_pixels(subpaths, half + 1, clip, target);
    if (pixels.isEmpty())
        return true;
    static thread_local StrokeGrid grid;
    grid.reset(pixels.left(), pixels.top(), pixels.width(), pixels.height());
    for (const auto& points : subpaths)
        rasterise_subpath(grid, points, half, cap == LineCap::round);
    blend_grid(target, grid, color, opacity);
    return true;
}

}  // namespace kui::detail
