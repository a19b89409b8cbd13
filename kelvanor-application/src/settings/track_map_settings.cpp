/*
 * Validates track map settings and returns the first failure: the label, the value bounds, the
 * extra rule for logarithmic scales, and then line width and band opacity.
 */
#include "kelvanor-application/settings/track_map_settings.hpp"

#include <cmath>

#include "kelvanor-application/settings/axis_settings.hpp"

namespace kelvanor::application {
namespace {

constexpr float min_channel_line_width = 0.2F;
constexpr float max_channel_line_width = 16.0F;

std::unexpected<ApplicationError> invalid(std::string_view message) {
    return std::unexpected(ApplicationError::make(ErrorCode::invalid_arguments, message));
}

// NaN fails every comparison, so it is outside every range.
bool within(float value, float low, float high) {
    return value >= low && value <= high;
}

}  // namespace

std::expected<void, ApplicationError> validate_track_map_settings(
    const records::widgets::TrackMapSettings& settings) {
    if (auto label = validate_widget_label(settings.name); !label)
        return label;
    const bool either_auto = settings.value_min_auto || settings.value_max_auto;
    // Finiteness applies to both bounds even on automatic sides, while the ordering applies only
    // when both are manual.
    if (!std::isfinite(settings.value_min) || !std::isfinite(settings.value_max) ||
        (!either_auto && !(settings.value_min < settings.value_max)))
        return invalid("Manual bounds must be finite and increasing.");
    // A logarithm needs positive input, but only manual bounds are held to that: a manual minimum
    // of 0 is refused, while a stored 0 on an automatic side passes. Each side is judged alone, so
    // a manual maximum must be positive even when the minimum is automatic.
    if (settings.logarithmic && ((!settings.value_min_auto && !(settings.value_min > 0.0)) ||
                                 (!settings.value_max_auto && !(settings.value_max > 0.0))))
        return invalid("Manual logarithmic bounds must be positive.");
    if (!within(settings.channel_line_width, min_channel_line_width, max_channel_line_width))
        return invalid("Channel line width must be between 0.2 and 16.");
    // An absent opacity passes; a present one may be exactly 0 or 1.
    if (settings.band_opacity && !within(*settings.band_opacity, 0.0F, 1.0F))
        return invalid("Band opacity must be between 0 and 1.");
    return {};
}

}  // namespace kelvanor::application
