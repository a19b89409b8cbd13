#pragma once

#include <string_view>

namespace kelvanor::telemetry {

// The longest prefix of `text` made of the ASCII digits 0 to 9. It stops at the
// first other byte, so a digit of another script (or any non-ASCII character)
// ends it; an empty result means the text does not start with a digit. Used to
// read the line number that follows a location prefix in an error text.
std::string_view leading_ascii_digits(std::string_view text);

}  // namespace kelvanor::telemetry
