#include "kelvanor-analysis-core/export/number_text.hpp"

#include <array>
#include <charconv>
#include <cmath>

#include "telemetry-lib/util/json_writer.hpp"

namespace kelvanor::analysis {
namespace {

std::string chars(double value, std::chars_format format) {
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
    const bool blank =
        (first == 0xe1 && b1 == 0x9a && b2 == 0x80) ||
        (first == 0xe2 && b1 == 0x80 && (b2 <= 0x8a || b2 == 0xa8 || b2 == 0xa9 || b2 == 0xaf)) ||
        (first == 0xe2 && b1 == 0x81 && b2 == 0x9f) ||
        (first == 0xe3 && b1 == 0x80 && b2 == 0x80) || (first == 0xef && b1 == 0xbb && b2 == 0xbf);
    return blank ? 3 : 0;
}

}  // namespace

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
    const double magnitude = std::abs(value);
    if (value == 0.0 || (magnitude >= 1e-5 && magnitude < 1e16)) {
        std::string text = chars(value, std::chars_format::fixed);
        if (text.find('.') == std::string::npos) {
            text += ".0";
        }
        return text;
    }
    // The exponent without a plus sign or leading zeros: 1e16, 1.5e-7.
    std::string text = chars(value, std::chars_format::scientific);
    std::size_t digits = text.find('e') + 1;
    if (text[digits] == '+') {
        text.erase(digits, 1);
    } else if (text[digits] == '-') {
        ++digits;
    }
    while (text.size() > digits + 1 && text[digits] == '0') {
        text.erase(digits, 1);
    }
    return text;
}

namespace {

void append_export_json(std::string& out, const application::Json& value) {
    switch (value.type()) {
        case application::Json::value_t::number_float: {
            const double number = value.get<double>();
            out += std::isfinite(number) ? json_number_text(number) : "null";
            return;
        }
        case application::Json::value_t::string:
            telemetry::json::append_json_string(out, value.get_ref<const std::string&>());
            return;
        case application::Json::value_t::array: {
            out += '[';
            bool first = true;
            for (const auto& element : value) {
                out += first ? "" : ",";
                first = false;
                append_export_json(out, element);
            }
            out += ']';
            return;
        }
        case application::Json::value_t::object: {
            out += '{';
            bool first = true;
            for (const auto& [key, member] : value.items()) {
                out += first ? "" : ",";
                first = false;
                telemetry::json::append_json_string(out, key);
                out += ':';
                append_export_json(out, member);
            }
            out += '}';
            return;
        }
        default:
            telemetry::json::append_json(out, value);
    }
}

}  // namespace

std::string export_json_text(const application::Json& value) {
    std::string out;
    append_export_json(out, value);
    return out;
}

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
