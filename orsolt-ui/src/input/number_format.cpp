#include "orsolt-ui/input/number_format.hpp"

#include "orsolt-ui/input/utf_text.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace orsolt::ui {

namespace {

// The most decimals a stepped text carries (the count is kept in 16 bits).
constexpr std::size_t max_decimals = 65535;

std::size_t decimals_of(std::string_view text) {
    std::size_t dot = text.find('.');
    if (dot == std::string_view::npos)
        return 0;
    std::size_t next = text.find('.', dot + 1);
    std::size_t end = next == std::string_view::npos ? text.size() : next;
    return end - dot - 1;
}

std::string format_fixed(double value, std::size_t decimals) {
    // Enough room for the integer digits of any double and the decimals asked for.
    std::string out(decimals + 400, '\0');
    auto r = std::to_chars(out.data(), out.data() + out.size(), value, std::chars_format::fixed,
                           static_cast<int>(decimals));
    out.resize(static_cast<std::size_t>(r.ptr - out.data()));
    return out;
}

// Whether a decimal text that no double can hold is too large for one rather than too small:
// its first significant digit stands before the decimal point once the exponent is applied.
bool too_large(std::string_view number) {
    const std::size_t e = number.find_first_of("eE");
    const std::string_view mantissa = number.substr(0, e);
    const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
    const std::size_t first = mantissa.find_first_of("123456789");
    if (first == std::string_view::npos)
        return false;
    // The first digit's power of ten, plus one; bounded by the text's length.
    const auto place = first < point ? static_cast<std::int64_t>(point - first)
                                     : -static_cast<std::int64_t>(first - point - 1);
    if (e == std::string_view::npos)
        return place > 0;
    std::string_view exponent = number.substr(e + 1);
    const bool negative = !exponent.empty() && exponent.front() == '-';
    if (!exponent.empty() && (exponent.front() == '-' || exponent.front() == '+'))
        exponent.remove_prefix(1);
    std::int64_t power = 0;
    const auto r = std::from_chars(exponent.data(), exponent.data() + exponent.size(), power);
    if (r.ec == std::errc::result_out_of_range)
        return !negative;
    return negative ? place > power : power > -place;
}

}  // namespace

std::optional<double> parse_number(std::string_view text) {
    if (text.empty())
        return std::nullopt;
    bool negative = false;
    std::string_view body = text;
    if (body.front() == '+' || body.front() == '-') {
        negative = body.front() == '-';
        body.remove_prefix(1);
        // A second sign is no number.
        if (body.empty() || body.front() == '+' || body.front() == '-')
            return std::nullopt;
    }
    double value = 0;
    auto r = std::from_chars(body.data(), body.data() + body.size(), value);
    if (r.ec != std::errc() && r.ec != std::errc::result_out_of_range)
        return std::nullopt;
    if (r.ptr != body.data() + body.size())
        return std::nullopt;
    // Out of range leaves the value alone: a number too large reads as infinity, one too small
    // as zero, as the nearest doubles are.
    if (r.ec == std::errc::result_out_of_range)
        value = too_large(body) ? std::numeric_limits<double>::infinity() : 0.0;
    return negative ? -value : value;
}

std::optional<double> parse_trimmed_number(std::string_view text) {
    return parse_number(trim_white_space(text));
}

std::string format_shortest(double value) {
    std::array<char, 400> buf{};
    auto r = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed);
    return std::string(buf.data(), r.ptr);
}

std::optional<std::string> format_step(std::string_view text, bool increment, double step,
                                       std::optional<double> min, std::optional<double> max) {
    std::optional<double> parsed = parse_trimmed_number(text);
    double old = parsed.value_or(0.0);
    double next = increment ? old + step : old - step;
    std::size_t p = std::max(decimals_of(text), decimals_of(format_shortest(step)));
    if (min && *min > next) {
        next = *min;
        p = std::max(p, decimals_of(format_shortest(*min)));
    }
    if (max && next > *max) {
        next = *max;
        p = std::max(p, decimals_of(format_shortest(*max)));
    }
    bool moved = increment ? old < next : next < old;
    if (parsed && !moved)
        return std::nullopt;
    return format_fixed(next, std::min(p, max_decimals));
}

}  // namespace orsolt::ui
