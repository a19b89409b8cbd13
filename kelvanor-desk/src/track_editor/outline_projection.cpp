/*
 * Projects an outline's points to the screen with an affine transform and thins them on the way,
 * so a dense outline gives fewer points to draw.
 */
#include "kelvanor-desk/track_editor/outline_projection.hpp"

#include <cmath>

namespace kelvanor::desk {
namespace {

traces::ScreenPoint project(const telemetry::LocalPoint& point, const OutlineProjection& p) {
    const auto x = static_cast<float>(point.east);
    const auto y = static_cast<float>(point.north);
    return {p.a * x + p.c * y + p.e, p.b * x + p.d * y + p.f};
}

// The scale turns logical into device pixels: at 2, x values 10.1 and 10.4 share pixel 20, while
// 10.6 falls in 21.
bool same_device_pixel(traces::ScreenPoint a, traces::ScreenPoint b, float scale) {
    return std::floor(a.x * scale) == std::floor(b.x * scale) &&
           std::floor(a.y * scale) == std::floor(b.y * scale);
}

}  // namespace

std::vector<traces::ScreenPoint> project_outline_points(
    std::span<const telemetry::LocalPoint> points, const OutlineProjection& projection,
    float scale_factor) {
    std::vector<traces::ScreenPoint> projected;
    for (const auto& point : points) {
        const traces::ScreenPoint screen = project(point, projection);
        // Compares with the last point kept, not the last one seen. A path that returns to a pixel
        // later keeps its point there.
        if (!projected.empty() && same_device_pixel(projected.back(), screen, scale_factor))
            continue;
        projected.push_back(screen);
    }
    return projected;
}

}  // namespace kelvanor::desk
