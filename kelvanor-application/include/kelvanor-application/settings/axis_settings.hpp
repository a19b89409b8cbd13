#pragma once

#include <expected>
#include <string_view>

#include "kelvanor-application/application_error.hpp"

namespace kelvanor::application {

// Whether a label has at most 256 bytes and no control character (U+0000 to
// U+001F, U+007F to U+009F).
bool is_plain_label(std::string_view label);

// A widget's label check: "Widget labels must be at most 256 bytes without
// control characters.".
std::expected<void, ApplicationError> validate_widget_label(std::string_view label);

}  // namespace kelvanor::application
