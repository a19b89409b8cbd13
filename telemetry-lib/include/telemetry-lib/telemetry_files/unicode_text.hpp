#pragma once

#include <string>
#include <string_view>

namespace kelvanor::telemetry::unicode_text {

// The text with every character mapped to its full lower-case form (the
// Unicode mappings; U+0130 becomes two characters). Ill-formed bytes are kept.
std::string to_lower(std::string_view text);

}  // namespace kelvanor::telemetry::unicode_text
