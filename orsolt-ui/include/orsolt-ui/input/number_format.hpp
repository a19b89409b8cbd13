#pragma once
// Numbers as a number field reads and writes them: decimal texts with an optional sign, fraction
// and exponent (and the words inf, infinity and nan), the shortest text that reads back to the
// same value, and the text one step away from a value.

#include <optional>
#include <string>
#include <string_view>

namespace orsolt::ui {

// The whole text as a number; nothing when any of it is not part of one. A number beyond the
// doubles reads as infinity of its sign, one too close to zero for them as zero.
std::optional<double> parse_number(std::string_view text);
// The text without white space at its ends (any Unicode white space: a no-break space pasted
// around a number is no part of it), as a number.
std::optional<double> parse_trimmed_number(std::string_view text);
// Plain decimals, no exponent, the fewest digits that read back to `value` (5, 0.25).
std::string format_shortest(double value);
// The text one step up or down from `text`, kept within the bounds, written with as many
// decimals as the most precise of the text, the step and the bound used. Nothing when the value
// would not move in the step's direction (it stands at the bound).
std::optional<std::string> format_step(std::string_view text, bool increment, double step,
                                       std::optional<double> min, std::optional<double> max);

}  // namespace orsolt::ui
