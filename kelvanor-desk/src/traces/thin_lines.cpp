#include "traces/thin_lines.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace kelvanor::desk::traces {
namespace {

struct Mask {
    std::span<std::uint8_t> pixels;
    int width;
    int height;
    float scale;  // 255 x intensity
    TouchedRows* rows;

    void plot(int x, int y, float coverage) {
        if (x < 0 || y < 0 || x >= width || y >= height || coverage <= 0.0f)
            return;
        rows->add(y);
        const auto value = static_cast<std::uint8_t>(std::min(255.0f, coverage * scale + 0.5f));
        std::uint8_t& pixel = pixels[static_cast<std::size_t>(y) * width + x];
        pixel = std::max(pixel, value);
    }
};

// One segment; `steep` lines step along y, and plot with the coordinates swapped back.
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
    // Only the steps inside the mask are walked, however far off-screen the ends lie.
    const int limit = steep ? mask.height : mask.width;
    const int from = std::max(static_cast<int>(std::lround(std::max(x0, -2.0f))), -1);
    const int to = std::min(static_cast<int>(std::lround(std::min(x1, limit + 2.0f))), limit);
    for (int x = from; x <= to; ++x) {
        const float y = y0 + gradient * (static_cast<float>(x) - x0);
        const float floor_y = std::floor(y);
        const float fraction = y - floor_y;
        const int yi = static_cast<int>(floor_y);
        if (steep) {
            mask.plot(yi, x, 1.0f - fraction);
            mask.plot(yi + 1, x, fraction);
        } else {
            mask.plot(x, yi, 1.0f - fraction);
            mask.plot(x, yi + 1, fraction);
        }
    }
}

bool finite(const ScreenPoint& p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// Ends beyond this are cut back along the segment, so the float steps stay exact enough.
constexpr float kFarAway = 1.0e6f;

bool near_enough(const ScreenPoint& p) {
    return std::abs(p.x) < kFarAway && std::abs(p.y) < kFarAway;
}

}  // namespace

void draw_thin_polyline(std::span<std::uint8_t> pixels, int width, int height,
                        std::span<const ScreenPoint> points, float intensity, TouchedRows& rows) {
    Mask mask{pixels, width, height, 255.0f * std::clamp(intensity, 0.0f, 1.0f), &rows};
    for (std::size_t i = 1; i < points.size(); ++i) {
        const ScreenPoint& a = points[i - 1];
        const ScreenPoint& b = points[i];
        if (!finite(a) || !finite(b) || !near_enough(a) || !near_enough(b))
            continue;
        draw_segment(mask, a.x, a.y, b.x, b.y);
    }
    if (points.size() == 1 && finite(points[0]) && near_enough(points[0]))
        mask.plot(static_cast<int>(std::lround(points[0].x)),
                  static_cast<int>(std::lround(points[0].y)), 1.0f);
}

}  // namespace kelvanor::desk::traces
