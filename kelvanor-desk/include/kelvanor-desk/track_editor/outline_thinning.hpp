#pragma once
// The track editor's outline on screen is drawn with one point per device pixel: a dense recorded
// outline seen from far away would otherwise stroke thousands of points into a few pixels.

#include <cstddef>
#include <span>
#include <vector>

#include "ui-framework/geometry.hpp"

namespace kelvanor::desk {

// The indices of the screen points kept, in order: the first, then each point whose device pixel
// (each coordinate times `scale_factor`, floored) differs from that of the last point kept.
std::vector<std::size_t> one_point_per_device_pixel(std::span<const kui::Point> screen,
                                                    float scale_factor);

}  // namespace kelvanor::desk
