/*
 * Thins screen points to one per run within a device pixel, and returns indices instead of points
 * so that other data of a kept point can still be looked up.
 */
#include "kelvanor-desk/track_editor/outline_thinning.hpp"

#include <cmath>

namespace kelvanor::desk {
namespace {

bool same_device_pixel(kui::Point a, kui::Point b, float scale) {
    return std::floor(a.x * scale) == std::floor(b.x * scale) &&
           std::floor(a.y * scale) == std::floor(b.y * scale);
}

}  // namespace

std::vector<std::size_t> one_point_per_device_pixel(std::span<const kui::Point> screen,
                                                    float scale_factor) {
    std::vector<std::size_t> kept;
    // The first point is always kept, and the indices ascend.
    for (std::size_t i = 0; i < screen.size(); ++i)
        if (kept.empty() || !same_device_pixel(screen[kept.back()], screen[i], scale_factor))
            kept.push_back(i);
    return kept;
}

}  // namespace kelvanor::desk
