/*
 * Decides which widget labels are acceptable, as a plain test and as a check that returns an
 * error.
 */
#include "kelvanor-application/settings/axis_settings.hpp"

#include "telemetry-lib/util/utf8.hpp"

namespace kelvanor::application {

namespace {

constexpr std::size_t label_limit_bytes = 256;

}  // namespace

bool is_plain_label(std::string_view label) {
    // The limit counts bytes, not characters: 128 two-byte characters fill it exactly. An empty
    // label passes.
    return label.size() <= label_limit_bytes && !telemetry::utf8::has_control_characters(label);
}

std::expected<void, ApplicationError> validate_widget_label(std::string_view label) {
    if (!is_plain_label(label)) {
        return std::unexpected(ApplicationError::invalid_arguments(
            "Widget labels must be at most 256 bytes without control characters."));
    }
    return {};
}

}  // namespace kelvanor::application
