#include "render/polyline_raster.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "render/coverage_blend.hpp"

namespace kui::detail {

namespace {

// floor and ceil to int without a library call (the baseline x86-64 has no rounding instruction).
inline int floor_int(float v) {
    int i = static_cast<int>(v);
    return i - (static_cast<float>(i) > v);
}
inline int ceil_int(float v) {
    int i = static_cast<int>(v);
    return i + (static_cast<float>(i) < v);
}

// Coverage per pixel of the area the line may touch, reused between lines: only the touched
// rows of each column are visited again, to blend and to clear them.
struct CoverageGrid {
    int x0 = 0, y0 = 0, width = 0, height = 0;
    std::vector<float> cover;
    std::vector<int> row_min, row_max;

    void reset(int left, int top, int w, int h) {
        x0 = left;
        y0 = top;
        width = w;
        height = h;
        std::size_t cells = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
        if (cover.size() < cells)
            cover.assign(cells, 0.f);
        row_min.assign(static_cast<std::size_t>(w), std::numeric_limits<int>::max());
        row_max.assign(static_cast<std::size_t>(w), -1);
    }
    void deposit(int x, int y, float c) {
        x -= x0;
        y -= y0;
        if (x < 0 || y < 0 || x >= width || y >= height || c <= 0)
            return;
        float& cell = cover[static_cast<std::size_t>(x) * height + y];
        cell = std::max(cell, std::min(c, 1.f));
        row_min[static_cast<std::size_t>(x)] = std::min(row_min[static_cast<std::size_t>(x)], y);
        row_max[static_cast<std::size_t>(x)] = std::max(row_max[static_cast<std::size_t>(x)], y);
    }
};

// Spreads a band [centre - half, centre + half] across pixels along the minor axis.
template <class Deposit>
void spread(float centre, float half, Deposit&& deposit) {
    float lo = centre - half, hi = centre + half;
    for (int p = floor_int(lo), end = ceil_int(hi); p < end; ++p) {
        float c = std::min(hi, p + 1.f) - std::max(lo, static_cast<float>(p));
        deposit(p, c);
    }
}

void rasterise_segment(CoverageGrid& grid, float x0, float y0, float x1, float y1, float width) {
    float dx = x1 - x0, dy = y1 - y0;
    if (std::abs(dx) >= std::abs(dy)) {
        if (dx == 0)
            return;  // a point
        if (dx < 0) {
            std::swap(x0, x1);
            std::swap(y0, y1);
            dx = -dx;
            dy = -dy;
        }
        float slope = dy / dx;
        float half = width * std::sqrt(1 + slope * slope) / 2;  // the band's vertical extent
        // Pixel centres c + 0.5 in [x0, x1): each column is sampled by one segment only.
        int first = ceil_int(x0 - 0.5f);
        int last = ceil_int(x1 - 0.5f);
        first = std::max(first, grid.x0 - 1);
        last = std::min(last, grid.x0 + grid.width + 1);
        for (int c = first; c < last; ++c) {
            float y = y0 + (c + 0.5f - x0) * slope;
            spread(y, half, [&](int r, float cover) { grid.deposit(c, r, cover); });
        }
    } else {
        if (dy < 0) {
            std::swap(x0, x1);
            std::swap(y0, y1);
            dx = -dx;
            dy = -dy;
        }
        float slope = dx / dy;
        float half = width * std::sqrt(1 + slope * slope) / 2;  // the band's horizontal extent
        int first = ceil_int(y0 - 0.5f);
        int last = ceil_int(y1 - 0.5f);
        first = std::max(first, grid.y0 - 1);
        last = std::min(last, grid.y0 + grid.height + 1);
        for (int r = first; r < last; ++r) {
            float x = x0 + (r + 0.5f - y0) * slope;
            spread(x, half, [&](int c, float cover) { grid.deposit(c, r, cover); });
        }
    }
}

}  // namespace

bool paint_polyline_fast(QImage& target, const QTransform& transform, const QRectF& clip,
                         const std::vector<PathCommand>& points, Hsla color, float device_width,
                         float opacity) {
    if (transform.type() > QTransform::TxScale)
        return false;
    if (target.format() != QImage::Format_ARGB32_Premultiplied &&
        target.format() != QImage::Format_RGB32)
        return false;
    if (points.size() < 2)
        return true;
    const float sx = static_cast<float>(transform.m11()), sy = static_cast<float>(transform.m22());
    const float dx = static_cast<float>(transform.dx()), dy = static_cast<float>(transform.dy());

    // The pixels the line may touch: its bounds grown by its width, within the clip.
    float lo_x = std::numeric_limits<float>::infinity(), lo_y = lo_x, hi_x = -lo_x, hi_y = -lo_x;
    for (const PathCommand& p : points) {
        float x = p.p.x * sx + dx, y = p.p.y * sy + dy;
        if (!std::isfinite(x) || !std::isfinite(y))
            continue;
        lo_x = std::min(lo_x, x);
        hi_x = std::max(hi_x, x);
        lo_y = std::min(lo_y, y);
        hi_y = std::max(hi_y, y);
    }
    if (lo_x > hi_x)
        return true;
    float grow = device_width + 1;
    QRectF area = QRectF(QPointF(lo_x - grow, lo_y - grow), QPointF(hi_x + grow, hi_y + grow))
                      .intersected(clip)
                      .intersected(QRectF(0, 0, target.width(), target.height()));
    if (area.isEmpty())
        return true;
    QRect pixels(
        QPoint(static_cast<int>(std::floor(area.left())), static_cast<int>(std::floor(area.top()))),
        QPoint(static_cast<int>(std::ceil(area.right())) - 1,
               static_cast<int>(std::ceil(area.bottom())) - 1));
    // Partly covered edge pixels of the clip are left to the edge they belong to.
    pixels &= QRect(QPoint(static_cast<int>(std::ceil(clip.left() - 0.001)),
                           static_cast<int>(std::ceil(clip.top() - 0.001))),
                    QPoint(static_cast<int>(std::floor(clip.right() + 0.001)) - 1,
                           static_cast<int>(std::floor(clip.bottom() + 0.001)) - 1));
    if (pixels.isEmpty())
        return true;

    static thread_local CoverageGrid grid;
    grid.reset(pixels.left(), pixels.top(), pixels.width(), pixels.height());
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        float x0 = points[i].p.x * sx + dx, y0 = points[i].p.y * sy + dy;
        float x1 = points[i + 1].p.x * sx + dx, y1 = points[i + 1].p.y * sy + dy;
        if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1))
            continue;  // a gap in the data breaks the line
        rasterise_segment(grid, x0, y0, x1, y1, device_width);
    }

    Rgba rgba = to_rgba(color);
    float alpha = rgba.a * std::clamp(opacity, 0.f, 1.f);
    const float src[4] = {rgba.r * alpha * 255, rgba.g * alpha * 255, rgba.b * alpha * 255, alpha};
    uchar* bits = target.bits();  // the painter's own buffer: no copy while it is not shared
    const qsizetype stride = target.bytesPerLine();
    for (int col = 0; col < grid.width; ++col) {
        int top = grid.row_min[static_cast<std::size_t>(col)];
        int bottom = grid.row_max[static_cast<std::size_t>(col)];
        for (int r = top; r <= bottom; ++r) {
            float& cell = grid.cover[static_cast<std::size_t>(col) * grid.height + r];
            if (cell > 0) {
                QRgb* row = reinterpret_cast<QRgb*>(bits + stride * (r + grid.y0));
                blend_covered(row[col + grid.x0], src, cell);
                cell = 0;
            }
        }
    }
    return true;
}

}  // namespace kui::detail
