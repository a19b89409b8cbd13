#pragma once

// The exact value of a short plain decimal, without the general parser.
//
// A decimal "[-]digits[.digits]" whose digits, read as one integer, stay at
// or below 2^53 and that has at most 22 digits after the point is that
// integer divided by a power of ten, both held exactly by a double; one
// correctly rounded division then gives the double nearest to the decimal,
// which is what a general parser returns. Logged telemetry is nearly all of
// this shape.

#include <cstdint>
#include <iterator>
#include <string_view>

namespace kelvanor::telemetry {

// Sets `value` and answers true when `text` is such a decimal; false for any
// other text (exponents, signs other than a leading minus, long digit runs),
// which the caller hands to a general parser. (A flag and an out value keep
// the result in registers on this hot path.)
inline bool exact_short_decimal(std::string_view text, double& value) {
    constexpr std::uint64_t exact_integer_limit = std::uint64_t{1} << 53;
    constexpr std::size_t max_significant_digits = 19;  // cannot overflow 64 bits
    constexpr double powers_of_ten[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const bool negative = !text.empty() && text.front() == '-';
    std::size_t at = negative ? 1 : 0;
    std::uint64_t integer = 0;
    std::size_t digits = 0;
    std::size_t significant_digits = 0;  // from the first digit other than zero
    std::size_t fraction_digits = 0;
    bool point = false;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (c >= '0' && c <= '9') {
            integer = integer * 10 + static_cast<std::uint64_t>(c - '0');
            ++digits;
            significant_digits += integer != 0 ? 1 : 0;
            fraction_digits += point ? 1 : 0;
        } else if (c == '.' && !point && digits > 0) {
            point = true;
        } else {
            return false;
        }
        if (significant_digits > max_significant_digits) {
            return false;
        }
    }
    const bool shaped = digits > 0 && (!point || fraction_digits > 0);
    if (!shaped || integer > exact_integer_limit || fraction_digits >= std::size(powers_of_ten)) {
        return false;
    }
    const double magnitude = static_cast<double>(integer) / powers_of_ten[fraction_digits];
    value = negative ? -magnitude : magnitude;
    return true;
}

}  // namespace kelvanor::telemetry
