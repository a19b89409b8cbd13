#pragma once

// Small text steps the readers share for headers, names and messages.

#include <string>
#include <string_view>

namespace kelvanor::telemetry {

// Space, tab, new line, carriage return, form feed or vertical tab.
bool is_ascii_space(char c);

// The text without ASCII white space at either end.
std::string_view trim_ascii_space(std::string_view text);

// The text with A-Z lower-cased; every other byte kept.
std::string lower_ascii(std::string_view text);

// Plain decimal text of a number as messages show it (no exponent); "NaN",
// "inf" and "-inf" for the non-finite values.
std::string plain_number_text(double value);

}  // namespace kelvanor::telemetry
