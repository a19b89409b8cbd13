/*
 * Turns the text of a bound into one of three kinds, automatic, number or invalid, and checks a
 * minimum and maximum against each other. Text is first stripped of ASCII and Unicode white space
 * at both ends, then compared with "auto", then parsed as a number. The range check classifies
 * both texts the same way, so it accepts the texts that the parser accepts.
 */
#include "kelvanor-desk/components/settings_form/bound_text.hpp"

#include <array>
#include <charconv>
#include <cmath>

namespace kelvanor::desk {
namespace {

// Unicode's white space beyond ASCII, as UTF-8.
constexpr std::array<std::string_view, 17> wide_spaces = {
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
    "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
    "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF"};
constexpr std::array<std::string_view, 2> more_wide_spaces = {"\xE2\x81\x9F", "\xE3\x80\x80"};

bool ascii_space(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The length of the white space `text` starts (front) or ends (back) with; 0 when none.
std::size_t space_at(std::string_view text, bool front) {
    // front() and back() need at least one character.
    if (text.empty())
        return 0;
    if (ascii_space(front ? text.front() : text.back()))
        return 1;
    const auto matches = [&](std::string_view space) {
        return front ? text.starts_with(space) : text.ends_with(space);
    };
    for (const std::string_view space : wide_spaces)
        if (matches(space))
            return space.size();
    for (const std::string_view space : more_wide_spaces)
        if (matches(space))
            return space.size();
    return 0;
}

bool is_auto(std::string_view text) {
    if (text.size() != 4)
        return false;
    constexpr std::string_view word = "auto";
    for (std::size_t i = 0; i < 4; ++i) {
        // Folds only the letters A to Z, so the result does not depend on the locale.
        const char c =
            text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
        if (c != word[i])
            return false;
    }
    return true;
}

bool is_value(const BoundText& bound) {
    return bound.kind == BoundKind::value;
}

}  // namespace

std::string_view strip_white_space(std::string_view text) {
    // Each pass removes one whole space character, one byte for ASCII or the full UTF-8 sequence,
    // so a multi-byte character is never split.
    while (const std::size_t n = space_at(text, true))
        text.remove_prefix(n);
    while (const std::size_t n = space_at(text, false))
        text.remove_suffix(n);
    return text;
}

BoundText classify_bound_text(std::string_view text) {
    text = strip_white_space(text);
    if (text.empty() || is_auto(text))
        return {};
    // A float's text may carry a sign; the parser below takes only a minus, so one plus that no
    // other sign follows is dropped first ("+5" is 5, "+-5" stays invalid).
    if (text.size() > 1 && text.front() == '+' && text[1] != '+' && text[1] != '-')
        text.remove_prefix(1);
    double value = 0.0;
    const auto [end, failed] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check rejects leftovers such as "5px". from_chars also accepts "inf" and "nan",
    // which the finiteness check turns away.
    if (failed != std::errc{} || end != text.data() + text.size() || !std::isfinite(value))
        return {.kind = BoundKind::invalid};
    return {.kind = BoundKind::value, .value = value};
}

BoundValidity check_range_bounds(std::string_view minimum, std::string_view maximum,
                                 bool positive_only) {
    const BoundText low = classify_bound_text(minimum);
    const BoundText high = classify_bound_text(maximum);
    const auto positive_ok = [&](const BoundText& bound) {
        // Zero fails as well as negatives; a bound that is not a number has no sign to check and
        // passes.
        return !(positive_only && is_value(bound) && bound.value <= 0.0);
    };
    // Order matters only between two numbers, and equal bounds fail: "3" and "3" are not a range.
    const bool ordered = !is_value(low) || !is_value(high) || low.value < high.value;
    // A wrong order marks both bounds, as with "5" and "3". A fault of one bound marks that one
    // alone: with positive_only, "-1" and "4" give false for the minimum and true for the maximum.
    return {.minimum = low.kind != BoundKind::invalid && positive_ok(low) && ordered,
            .maximum = high.kind != BoundKind::invalid && positive_ok(high) &&
                       (low.kind == BoundKind::invalid || ordered)};
}

}  // namespace kelvanor::desk
