/*
 * Turns VBO text tokens into doubles and counts. Each token has its sign stripped, is compared
 * with the special words, and must then pass a strict shape check before the standard library
 * converts it. The two column readers sit on top: the count reader goes through the number reader
 * and saturates its result, so both refuse the same tokens with the same problem kinds.
 */
#include "vbo_number.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace kelvanor::telemetry {
namespace {

// Folds ASCII letters of text only, so lower must already be in lower case. No locale is involved.
bool equals_ignoring_case(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != lower[i]) {
            return false;
        }
    }
    return true;
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Digits with an optional fraction and exponent; at least one digit in the mantissa.
bool is_decimal_body(std::string_view text) {
    std::size_t i = 0;
    std::size_t digits = 0;
    while (i < text.size() && is_digit(text[i])) {
        ++i;
        ++digits;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && is_digit(text[i])) {
            ++i;
            ++digits;
        }
    }
    // Digits on either side of the point count, so "5." and ".5" pass while "." and an empty text
    // fail here.
    if (digits == 0) {
        return false;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            ++i;
        }
        std::size_t exponent_digits = 0;
        while (i < text.size() && is_digit(text[i])) {
            ++i;
            ++exponent_digits;
        }
        // An exponent mark needs digits after it: "1e5" and "1e-5" pass, "1e" and "1e+" do not.
        if (exponent_digits == 0) {
            return false;
        }
    }
    return i == text.size();
}

}  // namespace

std::optional<double> parse_vbo_number(std::string_view token) {
    bool negative = false;
    std::string_view body = token;
    // std::from_chars takes no leading plus, so the sign is handled here. Only one is removed:
    // "+-5" leaves "-5", which is_decimal_body refuses.
    if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
    if (equals_ignoring_case(body, "inf") || equals_ignoring_case(body, "infinity")) {
        return negative ? -std::numeric_limits<double>::infinity()
                        : std::numeric_limits<double>::infinity();
    }
    if (equals_ignoring_case(body, "nan")) {
        return negative ? -std::numeric_limits<double>::quiet_NaN()
                        : std::numeric_limits<double>::quiet_NaN();
    }
    // Checked before converting because std::from_chars also knows spellings of its own, such as
    // "nan(1)", which must not get through.
    if (!is_decimal_body(body)) {
        return std::nullopt;
    }
    double value = 0.0;
    auto result =
        std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range) {
        // Overflow reads as infinity and underflow as zero, as a decimal parser rounds.
        std::string copy(body);
        value = std::strtod(copy.c_str(), nullptr);
    } else if (result.ec != std::errc() || result.ptr != body.data() + body.size()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

std::uint64_t saturating_count(double value) {
    if (std::isnan(value) || value <= 0.0) {
        return 0;
    }
    // The bound is 2^64, exactly representable as a double, while the largest count is not.
    // Converting a double at or above it would be undefined behaviour. Below it the fraction is
    // dropped: 7.9 gives 7.
    if (value >= 18446744073709551616.0) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    return static_cast<std::uint64_t>(value);
}

std::expected<double, VboProblem> read_vbo_number_token(std::span<const std::string_view> tokens,
                                                        std::optional<std::size_t> position,
                                                        std::string_view column) {
    // No position means the file has no such column, which is not an error. A position past the
    // end of the row is one.
    if (!position) {
        return 0.0;
    }
    if (*position >= tokens.size()) {
        return std::unexpected(
            VboProblem{VboProblem::Kind::MissingDataToken, {}, std::string(column)});
    }
    std::string_view token = tokens[*position];
    auto number = parse_vbo_number(token);
    if (!number) {
        return std::unexpected(
            VboProblem{VboProblem::Kind::InvalidNumber, std::string(token), std::string(column)});
    }
    return *number;
}

std::expected<std::uint64_t, VboProblem> read_vbo_count_token(
    std::span<const std::string_view> tokens, std::optional<std::size_t> position,
    std::string_view column) {
    auto number = read_vbo_number_token(tokens, position, column);
    if (!number) {
        return std::unexpected(number.error());
    }
    // Words for special values are accepted here too: "nan" becomes 0 and "inf" the largest count.
    return saturating_count(*number);
}

}  // namespace kelvanor::telemetry
