/*
 * Trims, lower-cases and formats short texts by fixed ASCII rules that do not depend on the
 * process locale.
 */
#include "importer_text.hpp"

#include <charconv>
#include <cmath>

namespace kelvanor::telemetry {

bool is_ascii_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trim_ascii_space(std::string_view text) {
    while (!text.empty() && is_ascii_space(text.front())) {
        // Only the view shrinks, so the result points into the caller's text and must not outlive
        // it.
        text.remove_prefix(1);
    }
    while (!text.empty() && is_ascii_space(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

std::string lower_ascii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lower;
}

std::string plain_number_text(double value) {
    if (std::isnan(value)) {
        return "NaN";
    }
    if (std::isinf(value)) {
        return value > 0 ? "inf" : "-inf";
    }
    // Fixed notation of a double needs up to 309 integer digits plus the fraction.
    char buffer[400];
    // Without a precision, to_chars writes the shortest digits that read back as the same double:
    // 0.1 gives "0.1", and 1e21 gives a 1 followed by 21 zeros.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    return std::string(buffer, result.ptr);
}

}  // namespace kelvanor::telemetry
