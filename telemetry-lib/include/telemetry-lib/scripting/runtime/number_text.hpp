#pragma once

#include <string>

namespace kelvanor::telemetry::scripting {

// Luau's text of a number: the shortest digits that read back to the same
// value; fixed notation for decimal exponents -5 to 21, else "1e+22" style;
// "nan", "inf", "-inf" and "-0" for the special values.
std::string luau_number_text(double value);

}  // namespace kelvanor::telemetry::scripting
