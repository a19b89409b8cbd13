/*
 * Formats numbers, JSON values and CSV header cells as text for the exporters. The plain form is
 * for CSV and can spell out NaN and infinities, while the JSON forms rely on the telemetry JSON
 * writer.
 */
#include "kelvanor-analysis-core/export/number_text.hpp"

#include <array>
#include <charconv>
#include <cmath>

#include "telemetry-lib/util/json_writer.hpp"

namespace kelvanor::analysis {
namespace {

std::string chars(double value, std::chars_format format) {
    // Large enough for any double in fixed notation: the largest has 309 digits, and -5e-324 needs
    // 327 characters, namely the sign, "0.", 323 zeros and the 5.
    std::array<char, 400> buffer{};
    const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, format).ptr;
    return std::string(buffer.data(), end);
}

// The length of a leading blank (white space or a byte order mark) at `text`.
std::size_t blank_length(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    if (text.empty()) {
        return 0;
    }
    const unsigned char first = byte(0);
    if ((first >= 0x09 && first <= 0x0d) || first == 0x20) {
        return 1;
    }
    if (first == 0xc2 && text.size() >= 2 && (byte(1) == 0x85 || byte(1) == 0xa0)) {
        return 2;
    }
    if (text.size() < 3) {
        return 0;
    }
    const unsigned b1 = byte(1);
    const unsigned b2 = byte(2);
    // UTF-8 encodings of wider blanks, such as e2 80 83 for the em space, and last the byte order
    // mark.
    const bool blank =
        (first == 0xe1 && b1 == 0x9a && b2 == 0x80) ||
        (first == 0xe2 && b1 == 0x80 && (b2 <= 0x8a || b2 == 0xa8 || b2 == 0xa9 || b2 == 0xaf)) ||
        (first == 0xe2 && b1 == 0x81 && b2 == 0x9f) ||
        (first == 0xe3 && b1 == 0x80 && b2 == 0x80) || (first == 0xef && b1 == 0xbb && b2 == 0xbf);
    return blank ? 3 : 0;
}

}  // namespace

// Fixed notation never uses an exponent, and the digits are the fewest that read back as the same
// double.
std::string plain_number_text(double value) {
    if (std::isnan(value)) {
        return "NaN";
    }
    if (std::isinf(value)) {
        return value > 0 ? "inf" : "-inf";
    }
    return chars(value, std::chars_format::fixed);
}

std::string plain_number_text(std::int64_t value) {
    return std::to_string(value);
}

std::string json_number_text(double value) {
    std::string text;
    telemetry::json::append_json_number(text, value);
    return text;
}

std::string export_json_text(const application::Json& value) {
    return telemetry::json::write_json(value);
}

// Blanks are skipped only for the test, since a spreadsheet may still see a formula behind them;
// the cell keeps the full text. An apostrophe marks such text as plain, and inner quotes are
// doubled: =a"b becomes "'=a""b".
std::string csv_header_cell(std::string_view text) {
    std::string_view rest = text;
    while (const std::size_t blank = blank_length(rest)) {
        rest.remove_prefix(blank);
    }
    const bool formula = !rest.empty() && (rest.front() == '=' || rest.front() == '+' ||
                                           rest.front() == '-' || rest.front() == '@');
    std::string cell = formula ? "\"'" : "\"";
    for (const char c : text) {
        cell += c;
        if (c == '"') {
            cell += '"';
        }
    }
    cell += '"';
    return cell;
}

}  // namespace kelvanor::analysis
