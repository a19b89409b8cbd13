#pragma once

#include <string>
#include <string_view>

namespace kelvanor::telemetry::json_text {

// Shortest decimal text that reads back to the same double, always with a
// fraction or an exponent ("1.0", "0.5", "1e-7", "1.5e16"); null when not finite.
void append_number(std::string& out, double value);

// A JSON string literal with standard escaping; other characters pass as UTF-8.
void append_string(std::string& out, std::string_view text);

}  // namespace kelvanor::telemetry::json_text
