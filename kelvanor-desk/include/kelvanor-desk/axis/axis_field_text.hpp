#pragma once
// The starting text of a numeric axis field's input: the number with six digits after the
// decimal point, less its trailing zeros and a trailing point, and a minus zero written as 0
// (so -0.0000001 reads 0); empty when the field has no number, so the placeholder shows.

#include <optional>
#include <string>

namespace kelvanor::desk {

std::string axis_field_text(std::optional<double> value);

// `value` with `decimals` digits after the point, less its trailing zeros and a trailing point,
// and a minus zero written as 0 (axis_field_text is this with six).
std::string fixed_value_text(double value, int decimals);

// The starting text of a grid step's input: the shortest decimal that reads back as the same
// number, without an exponent (so a step of 0.0000001 is not shown as 0); empty without a step.
std::string axis_step_text(std::optional<double> step);

}  // namespace kelvanor::desk
