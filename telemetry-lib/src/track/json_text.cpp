/*
 * Appends numbers and strings to a JSON text. A number is reduced to its shortest digits and a
 * decimal exponent, and the position of the decimal point then decides between plain and exponent
 * notation.
 */
#include "json_text.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace kelvanor::telemetry::json_text {
namespace {

void append_exponent(std::string& out, int exponent) {
    out += 'e';
    out += std::to_string(exponent);
}

}  // namespace

void append_number(std::string& out, double value) {
    // JSON has no form for NaN or the infinities.
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    // The shortest round-trip digits in scientific form: d.ddde[+-]xx.
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    const std::size_t e_at = text.find('e');
    std::string_view mantissa = text.substr(0, e_at);
    const int exponent = std::atoi(std::string(text.substr(e_at + 1)).c_str());
    // The sign is written at once, so that digits holds nothing but digits and its length can be
    // used for placing the point.
    if (!mantissa.empty() && mantissa.front() == '-') {
        out += '-';
        mantissa.remove_prefix(1);
    }
    std::string digits;
    for (char c : mantissa) {
        if (c != '.') {
            digits += c;
        }
    }
    const int length = static_cast<int>(digits.size());
    const int kk = exponent + 1;  // position of the decimal point after the first digit
    // For 1500.0 the digits are 15 and the exponent is 3, so kk is 4 and k is 2: two zeros are
    // added, giving 1500.0.
    const int k = kk - length;    // exponent of the last digit
    // Whole numbers up to 16 digits keep a trailing .0. 1e16 has kk 17 and is written 1e16.
    if (k >= 0 && kk <= 16) {
        out += digits;
        out.append(static_cast<std::size_t>(k), '0');
        out += ".0";
    } else if (kk > 0 && kk <= 16) {
        out.append(digits, 0, static_cast<std::size_t>(kk));
        out += '.';
        out.append(digits, static_cast<std::size_t>(kk));
    } else if (kk > -5 && kk <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-kk), '0');
        out += digits;
    } else if (length == 1) {
        out += digits;
        append_exponent(out, kk - 1);
    } else {
        out += digits[0];
        out += '.';
        out.append(digits, 1);
        append_exponent(out, kk - 1);
    }
}

void append_string(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up would be negative and pass the test for control
        // characters. Unsigned, they are copied through, which keeps UTF-8 sequences intact.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (byte < 0x20) {
                    out += "\\u00";
                    out += hex[byte >> 4];
                    out += hex[byte & 0xF];
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

}  // namespace kelvanor::telemetry::json_text
