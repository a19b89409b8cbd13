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

// Segments are clipped to the mask (plus a margin) before stepping, so this offset keeps every
// coordinate positive and truncation rounds down, without a call into the maths library.
constexpr double kFloorOffset = 4194304.0;

int floor_to_int(float value) {
    return static_cast<int>(static_cast<double>(value) + kFloorOffset) -
           static_cast<int>(kFloorOffset);
}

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
    const int from = std::max(floor_to_int(std::max(x0, -2.0f) + 0.5f), -1);
    const int to = std::min(floor_to_int(std::min(x1, limit + 2.0f) + 0.5f), limit);
    for (int x = from; x <= to; ++x) {
        const float y = y0 + gradient * (static_cast<float>(x) - x0);
        const int yi = floor_to_int(y);
        const float fraction = y - static_cast<float>(yi);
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

// Cuts the segment to the box [lo_x, hi_x] x [lo_y, hi_y] (Liang-Barsky); false when it misses.
// A zoomed-in view can put the next point millions of pixels away: the visible part still draws.
bool clip_segment(double& x0, double& y0, double& x1, double& y1, double lo_x, double hi_x,
                  double lo_y, double hi_y) {
    double t0 = 0.0;
    double t1 = 1.0;
    const double dx = x1 - x0;
    const double dy = y1 - y0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x0 - lo_x, hi_x - x0, y0 - lo_y, hi_y - y0};
    for (int k = 0; k < 4; ++k) {
        if (p[k] == 0.0) {
            if (q[k] < 0.0)
                return false;
            continue;
        }
        const double t = q[k] / p[k];
        if (p[k] < 0.0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1)
            return false;
    }
    const double sx = x0;
    const double sy = y0;
    x0 = sx + t0 * dx;
    y0 = sy + t0 * dy;
    x1 = sx + t1 * dx;
    y1 = sy + t1 * dy;
    return true;
}

constexpr double kMargin = 2.0;

}  // namespace

void draw_thin_polyline(std::span<std::uint8_t> pixels, int width, int height,
                        std::span<const ScreenPoint> points, float intensity, TouchedRows& rows) {
    Mask mask{pixels, width, height, 255.0f * std::clamp(intensity, 0.0f, 1.0f), &rows};
    for (std::size_t i = 1; i < points.size(); ++i) {
        const ScreenPoint& a = points[i - 1];
        const ScreenPoint& b = points[i];
        if (!finite(a) || !finite(b))
            continue;
        double x0 = a.x, y0 = a.y, x1 = b.x, y1 = b.y;
        if (!clip_segment(x0, y0, x1, y1, -kMargin, width + kMargin, -kMargin, height + kMargin))
            continue;
        draw_segment(mask, static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1),
                     static_cast<float>(y1));
    }
    const bool lone_point_inside = points.size() == 1 && finite(points[0]) &&
                                   std::abs(points[0].x) <= width + kMargin &&
                                   std::abs(points[0].y) <= height + kMargin;
    if (lone_point_inside)
        mask.plot(floor_to_int(points[0].x + 0.5f), floor_to_int(points[0].y + 0.5f), 1.0f);
}

}  // namespace kelvanor::desk::traces
