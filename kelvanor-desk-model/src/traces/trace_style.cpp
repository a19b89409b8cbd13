/*
 * Checks a trace's fill opacity and point radius against fixed inclusive ranges and returns an
 * invalid_arguments error for the first that fails. Opacity is tested first, so when both are bad
 * only its message is returned.
 */
#include "kelvanor-desk-model/traces/trace_style.hpp"

#include <cmath>

namespace kelvanor::desk::traces {
namespace {

constexpr double min_fill_opacity = 0.0;
constexpr double max_fill_opacity = 1.0;
constexpr float min_point_radius = 0.5F;
constexpr float max_point_radius = 8.0F;

}  // namespace

std::expected<void, application::ApplicationError> validate_trace_style(double fill_opacity,
                                                                        float point_radius) {
    using application::ApplicationError;
    using application::ErrorCode;
    // NaN compares false with both bounds, so without the isfinite test it would pass as in range.
    if (!std::isfinite(fill_opacity) || fill_opacity < min_fill_opacity ||
        fill_opacity > max_fill_opacity)
        return std::unexpected(
            ApplicationError::make(ErrorCode::invalid_arguments, fill_opacity_range_message));
    if (!std::isfinite(point_radius) || point_radius < min_point_radius ||
        point_radius > max_point_radius)
        return std::unexpected(
            ApplicationError::make(ErrorCode::invalid_arguments, point_radius_range_message));
    return {};
}

}  // namespace kelvanor::desk::traces
