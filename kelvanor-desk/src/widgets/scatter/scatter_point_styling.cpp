/*
 * Brings the opacity and the two radii of a saved scatter into their allowed ranges and returns
 * the changed copy, its other fields untouched.
 */
#include "kelvanor-desk/widgets/scatter/scatter_point_styling.hpp"

#include <algorithm>
#include <cmath>

namespace kelvanor::desk::widgets {
namespace {

constexpr float min_point_opacity = 0.02F;
constexpr float max_point_opacity = 1.0F;
constexpr float min_point_radius = 0.5F;
constexpr float max_point_radius = 3.25F;
constexpr float min_current_radius = 1.5F;
constexpr float max_current_radius = 6.5F;

float in_range(float value, float fallback, float low, float high) {
    // clamp would pass a NaN through, so finiteness is tested first. A point radius of 9 becomes
    // 3.25, but an infinite one becomes the fallback, which is clamped as well.
    return std::clamp(std::isfinite(value) ? value : fallback, low, high);
}

}  // namespace

application::records::widgets::SavedScatterWidget with_point_styling_in_range(
    application::records::widgets::SavedScatterWidget saved) {
    saved.point_opacity =
        in_range(saved.point_opacity, default_point_opacity, min_point_opacity, max_point_opacity);
    saved.point_radius =
        in_range(saved.point_radius, default_point_radius, min_point_radius, max_point_radius);
    saved.current_radius = in_range(saved.current_radius, default_current_radius,
                                    min_current_radius, max_current_radius);
    return saved;
}

}  // namespace kelvanor::desk::widgets
