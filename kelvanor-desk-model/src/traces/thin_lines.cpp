#include "traces/thin_lines.hpp"

#include "traces/segment_clipping.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace kelvanor::desk::traces {
namespace {

struct Mask {
    std::uint8_t* pixels;
    RowSpan* columns;
    int width;
    int height;
    std::uint32_t level;  // 255 x intensity
};

// The coverage (0..255) scaled by the line's level.
inline std::uint8_t scaled(const Mask& mask, std::uint32_t coverage) {
    return static_cast<std::uint8_t>(mask.level == 255 ? coverage
                                                       : (coverage * mask.level + 127) / 255);
}

// Raises the pixel (x, y) to the coverage, without noting it in the column's span.
inline void raise(Mask& mask, int x, int y, std::uint32_t coverage) {
    std::uint8_t& pixel = mask.pixels[static_cast<std::size_t>(x) * mask.height + y];
    pixel = std::max(pixel, scaled(mask, coverage));
}

// Raises the pixel (x, y) to the coverage and notes the row in the column's span.
inline void cover(Mask& mask, int x, int y, std::uint32_t coverage) {
    raise(mask, x, y, coverage);
    mask.columns[x].add(y);
}

// The stepping runs in 16.16 fixed point: one add per step instead of float arithmetic and a
// conversion. Coordinates are clipped to the mask first, so they stay far inside the range; the
// offset keeps them positive so a shift rounds down.
constexpr int kFixedOne = 1 << 16;
constexpr int kFixedOffsetPx = 16;

// Segments are clipped to the mask (plus a margin) before stepping, so this offset keeps every
// coordinate positive and truncation rounds down, without a call into the maths library.
constexpr double kFloorOffset = 4194304.0;

// std::lround (halves away from zero) without the call into the maths library: a float plus
// one half is exact in double, and truncation of a positive double rounds down.
std::int32_t round_to_int(float value) {
    const double v = value;
    return v >= 0.0 ? static_cast<std::int32_t>(v + 0.5) : -static_cast<std::int32_t>(0.5 - v);
}

int floor_to_int(float value) {
    return static_cast<int>(static_cast<double>(value) + kFloorOffset) -
           static_cast<int>(kFloorOffset);
}

// Notes rows [first, last] in the two columns a run of steep steps covered.
inline void note_run(Mask& mask, int column, int first, int last, int columns) {
    const RowSpan run{first, last + 1};
    if (column >= 0 && column < columns)
        mask.columns[column].add(run);
    if (column + 1 >= 0 && column + 1 < columns)
        mask.columns[column + 1].add(run);
}

// The steps of a steep line go down the rows, one row per step, while the column changes only
// every few steps: a column's span is noted once per run of steps in it rather than per pixel.
// The pixels and spans are those that covering each step's two pixels would give.
void draw_steep_steps(Mask& mask, int from, int to, std::int32_t x_fixed, std::int32_t step,
                      int columns) {
    int run_column = (x_fixed >> 16) - kFixedOffsetPx;
    int run_first = from;
    for (int y = from; y <= to; ++y, x_fixed += step) {
        const int xi = (x_fixed >> 16) - kFixedOffsetPx;
        if (xi != run_column) {
            note_run(mask, run_column, run_first, y - 1, columns);
            run_column = xi;
            run_first = y;
        }
        const std::uint32_t fraction = (static_cast<std::uint32_t>(x_fixed) >> 8) & 0xFF;
        if (xi >= 0 && xi < columns)
            raise(mask, xi, y, 255 - fraction);
        if (xi + 1 >= 0 && xi + 1 < columns)
            raise(mask, xi + 1, y, fraction);
    }
    note_run(mask, run_column, run_first, to, columns);
}

// One segment; `steep` lines step along y. Each step covers two pixels across the line; steps
// are walked only inside the mask, and the pixels across only where they lie inside it.
void draw_segment(Mask& mask, float x0, float y0, float x1, float y1) {
    const bool steep = std::abs(y1 - y0) > std::abs(x1 - x0);
    if (steep) {
        std::swap(x0, y0);
        std::swap(x1, y1);
    }
    if (x0 > x1) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    const float dx = x1 - x0;
    const float gradient = dx == 0.0f ? 0.0f : (y1 - y0) / dx;
    const int along = steep ? mask.height : mask.width;
    const int across = steep ? mask.width : mask.height;
    const int from = std::max(floor_to_int(std::max(x0, -2.0f) + 0.5f), 0);
    const int to = std::min(floor_to_int(std::min(x1, along + 2.0f) + 0.5f), along - 1);
    if (from > to)
        return;
    const float y_from = y0 + gradient * (static_cast<float>(from) - x0);
    std::int32_t y_fixed = round_to_int((y_from + kFixedOffsetPx) * kFixedOne);
    const std::int32_t step = round_to_int(gradient * kFixedOne);
    if (steep) {
        draw_steep_steps(mask, from, to, y_fixed, step, across);
        return;
    }
    for (int x = from; x <= to; ++x, y_fixed += step) {
        const int yi = (y_fixed >> 16) - kFixedOffsetPx;
        const std::uint32_t fraction = (static_cast<std::uint32_t>(y_fixed) >> 8) & 0xFF;
        if (yi >= 0 && yi < across)
            cover(mask, x, yi, 255 - fraction);
        if (yi + 1 >= 0 && yi + 1 < across)
            cover(mask, x, yi + 1, fraction);
    }
}

// Segments reach this far beyond the mask: the two pixels of a step may lie just outside it.
constexpr float kMargin = 2.0f;

}  // namespace

void draw_thin_polyline(AlphaMask& target, std::span<const ScreenPoint> points, float intensity) {
    const auto level =
        static_cast<std::uint32_t>(std::lround(255.0f * std::clamp(intensity, 0.0f, 1.0f)));
    const int width = target.width;
    const int height = target.height;
    target.columns.resize(static_cast<std::size_t>(width));
    Mask mask{target.alpha.data(), target.columns.data(), width, height, level};
    for (std::size_t i = 1; i < points.size(); ++i) {
        const auto visible = visible_segment(points[i - 1], points[i], width, height, kMargin);
        if (visible)
            draw_segment(mask, visible->x0, visible->y0, visible->x1, visible->y1);
    }
    // A point that is not finite fails the comparisons.
    const bool lone_point_inside = points.size() == 1 && std::abs(points[0].x) <= width + kMargin &&
                                   std::abs(points[0].y) <= height + kMargin;
    if (!lone_point_inside)
        return;
    const int x = floor_to_int(points[0].x + 0.5f);
    const int y = floor_to_int(points[0].y + 0.5f);
    if (x < 0 || y < 0 || x >= width || y >= height)
        return;
    cover(mask, x, y, 255);
}

}  // namespace kelvanor::desk::traces
