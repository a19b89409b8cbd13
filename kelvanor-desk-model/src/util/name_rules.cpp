#include "kelvanor-desk-model/util/name_rules.hpp"

#include "telemetry-lib/util/utf8.hpp"

namespace kelvanor::desk {
namespace {

constexpr std::string_view forbidden_in_file_names = "<>:\"/\\|?*";

bool is_continuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

bool is_plain_component_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_';
}

}  // namespace

std::string file_name_chars(std::string_view display_name) {
    const std::string valid = telemetry::utf8::to_valid_lossy(display_name);
    std::string out;
    out.reserve(valid.size());
    for (std::size_t at = 0; at < valid.size(); ++at) {
        const auto byte = static_cast<unsigned char>(valid[at]);
        const bool c1_control = byte == 0xC2 && at + 1 < valid.size() &&
                                static_cast<unsigned char>(valid[at + 1]) <= 0x9F;
        if (byte < 0x20 || byte == 0x7F ||
            forbidden_in_file_names.find(valid[at]) != std::string_view::npos) {
            out += '_';
        } else if (c1_control) {
            out += '_';
            ++at;  // the control's second byte
        } else {
            out += valid[at];
        }
    }
    return out;
}

std::string download_component_chars(std::string_view identifier) {
    const std::string valid = telemetry::utf8::to_valid_lossy(identifier);
    std::string out;
    out.reserve(valid.size());
    for (char c : valid) {
        if (is_plain_component_char(c))
            out += c;
        else if (!is_continuation(static_cast<unsigned char>(c)))
            out += '_';  // once per character, at its first byte
    }
    return out;
}

std::string hex_lower(std::span<const std::uint8_t> bytes) {
    constexpr std::string_view digits = "0123456789abcdef";
    std::string out;
    out.reserve(2 * bytes.size());
    for (std::uint8_t byte : bytes) {
        out += digits[byte >> 4];
        out += digits[byte & 0x0F];
    }
    return out;
}

}  // namespace kelvanor::desk
