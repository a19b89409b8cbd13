#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "kelvanor-application/application_error.hpp"

namespace kelvanor::application {

// Whether a label has at most 256 bytes and no control character (U+0000 to
// U+001F, U+007F to U+009F).
bool is_plain_label(std::string_view label);

// A widget's label check: "Widget labels must be at most 256 bytes without
// control characters.".
std::expected<void, ApplicationError> validate_widget_label(std::string_view label);

// The settings of one plot axis, as far as the scatter settings use them.
struct AxisSettings {
    std::string label;
    std::uint32_t color_index = 0;
    double min = 0.0;
    double max = 1.0;
    bool min_auto = true;
    bool max_auto = true;
    bool logarithmic = false;

    // Label, colour index, finite limits, increasing manual limits, positive
    // manual limits on a logarithmic axis; the first failure is returned.
    std::expected<void, ApplicationError> validate() const;
    // The JSON form; two axes are equal when their JSON forms are.
    Json serialize() const;

    friend bool operator==(const AxisSettings&, const AxisSettings&) = default;
};

}  // namespace kelvanor::application
