#include "kelvanor-application/settings/axis_settings.hpp"

#include <cmath>

#include "telemetry-lib/util/utf8.hpp"

namespace kelvanor::application {

namespace {

constexpr std::size_t label_limit_bytes = 256;
constexpr std::uint32_t palette_size = 256;

}  // namespace

bool is_plain_label(std::string_view label) {
    return label.size() <= label_limit_bytes && !telemetry::utf8::has_control_characters(label);
}

std::expected<void, ApplicationError> validate_widget_label(std::string_view label) {
    if (!is_plain_label(label)) {
        return std::unexpected(ApplicationError::invalid_arguments(
            "Widget labels must be at most 256 bytes without control characters."));
    }
    return {};
}

std::expected<void, ApplicationError> AxisSettings::validate() const {
    if (!is_plain_label(label)) {
        return std::unexpected(ApplicationError::invalid_arguments(
            "Axis labels must be at most 256 bytes without control characters."));
    }
    if (color_index >= palette_size) {
        return std::unexpected(
            ApplicationError::invalid_arguments("Color index exceeds palette capacity."));
    }
    if (!std::isfinite(min) || !std::isfinite(max)) {
        return std::unexpected(ApplicationError::invalid_arguments("Axis limits must be finite."));
    }
    if (!min_auto && !max_auto && !(min < max)) {
        return std::unexpected(
            ApplicationError::invalid_arguments("The maximum must exceed the minimum."));
    }
    if (logarithmic && ((!min_auto && min <= 0) || (!max_auto && max <= 0))) {
        return std::unexpected(
            ApplicationError::invalid_arguments("Manual logarithmic limits must be positive."));
    }
    return {};
}

Json AxisSettings::serialize() const {
    Json object = Json::object();
    object["label"] = label;
    object["color_index"] = color_index;
    object["min"] = min;
    object["max"] = max;
    object["min_auto"] = min_auto;
    object["max_auto"] = max_auto;
    object["logarithmic"] = logarithmic;
    return object;
}

}  // namespace kelvanor::application
