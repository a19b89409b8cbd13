/*
 * Writes axis numbers as plain decimal text for input fields, with empty text for a missing value.
 */
#include "kelvanor-desk/axis/axis_field_text.hpp"

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <cmath>

namespace kelvanor::desk {

// Six decimals turn 2.5 into "2.500000" and then "2.5", and 3 into "3". The search for a dot
// protects the zeros of whole numbers such as "100".
std::string fixed_value_text(double value, int decimals) {
    std::string text = fmt::format("{:.{}f}", value, decimals);
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0')
            text.pop_back();
        if (text.back() == '.')
            text.pop_back();
    }
    // A tiny negative such as -0.0000001 rounds to "-0.000000" and is trimmed to "-0".
    if (text == "-0")
        text = "0";
    return text;
}

std::string axis_field_text(std::optional<double> value) {
    if (!value)
        return {};
    return fixed_value_text(*value, 6);
}

std::string axis_step_text(std::optional<double> step) {
    if (!step || !std::isfinite(*step))
        return {};
    // Fixed notation of the largest doubles runs to 309 digits.
    std::array<char, 400> buffer{};
    // Without a precision, to_chars writes the shortest digits that read back as the same double.
    const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), *step,
                                       std::chars_format::fixed);
    if (written.ec != std::errc())
        return axis_field_text(step);
    return std::string(buffer.data(), written.ptr);
}

}  // namespace kelvanor::desk
