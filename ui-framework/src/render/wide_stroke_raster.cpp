#include "render/wide_stroke_raster.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "render/coverage_blend.hpp"
#include "render/wide_stroke_geometry.hpp"

namespace kui::detail {

namespace {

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

// Every pixel of `rows` whose centre may lie in `span(qy)` (offsets from `origin`, qy the row's
// centre less origin.y) given `coverage(px, py)`, the largest kept.
template <class Span, class Coverage>
void deposit_rows(StrokeGrid& grid, RowRange rows, DevicePoint origin, Span&& span,
                  Coverage&& coverage) {
    const auto [top, bottom] = range_rows(rows, grid.y0, grid.y0 + grid.height - 1);
    for (int row = top; row <= bottom; ++row) {
        const float py = static_cast<float>(row) + 0.5f;
        const auto [left, right] =
            span_columns(span(py - origin.y), origin.x, grid.x0, grid.x0 + grid.width - 1);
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
    const Sides sides = body_sides(s, half);
    deposit_rows(
        grid, body_rows(s, half), s.a, [&](float qy) { return sides.span(qy); },
        [&](float px, float py) { return body_coverage(s, half, px, py); });
}

void rasterise_round(StrokeGrid& grid, const RoundPart& part, float half) {
    const RowRange rows = round_rows(part, half);
    if (!(rows.top <= rows.bottom))
        return;
    const Sides sides = round_sides(part);
    deposit_rows(
        grid, rows, part.centre, [&](float qy) { return sides.span(qy, round_across(half, qy)); },
        [&](float px, float py) { return round_coverage(part, half, px, py); });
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
    // A fully covered pixel of an opaque colour is the colour itself, whatever lay under it: most
    // pixels of a wide line.
    const bool opaque = src[3] == 1;
    QRgb solid = 0;
    blend_covered(solid, src, 1);
    // A pixel like the last one blended under the same coverage becomes what that one became: the
    // inside of a translucent line over a plain ground.
    QRgb last_under = 0, last_blended = 0;
    float last_cover = -1;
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
            const float cover = cells[col];
            if (!(cover > 0))
                continue;
            cells[col] = 0;
            if (opaque && cover == 1) {
                row[col] = solid;
                continue;
            }
            if (row[col] != last_under || cover != last_cover) {
                last_under = row[col];
                last_cover = cover;
                last_blended = row[col];
                blend_covered(last_blended, src, cover);
            }
            row[col] = last_blended;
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
            rasterise_round(grid, {s.a, before.ux, before.uy, s.ux, s.uy}, half);
        else if (round_caps)
            rasterise_round(grid, {s.a, -s.ux, -s.uy, s.ux, s.uy}, half);
        if (i == last && round_caps)
            rasterise_round(grid, {points[i + 1], s.ux, s.uy, -s.ux, -s.uy}, half);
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
