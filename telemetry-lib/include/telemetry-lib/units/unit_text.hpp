#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "telemetry-lib/units/concrete_unit.hpp"

namespace kelvanor::telemetry {

// The form in which unit texts are matched: white space trimmed at both ends,
// ASCII letters lowered, inner spaces removed, degree signs (and the ordinal
// indicator typed for them) as "deg", superscript two as "2", the Celsius and
// Fahrenheit signs as "c" and "f". Tabs inside the text stay.
std::string normalize_unit_text(std::string_view text);

// Absent only for an absent text; otherwise ConcreteUnit::parse of it.
std::optional<ConcreteUnit> parse_optional_unit(const std::optional<std::string>& text);

}  // namespace kelvanor::telemetry
