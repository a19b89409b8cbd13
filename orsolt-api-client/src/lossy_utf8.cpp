// Reply bodies as text: well-formed UTF-8 is kept, each maximal broken
// sequence becomes one U+FFFD, so a body from a broken peer can still be
// shown and stored.

#include "orsolt-api-client/api_error.hpp"

namespace orsolt::api {
namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

bool is_continuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

struct Sequence {
    std::size_t length = 0;  // bytes taken
    bool valid = false;
};

// The well-formed sequence at `at`, or the maximal start of one that breaks
// off (taken as one invalid unit), or a single invalid byte.
Sequence sequence_at(std::string_view bytes, std::size_t at) {
    const auto lead = static_cast<unsigned char>(bytes[at]);
    if (lead < 0x80) {
        return {.length = 1, .valid = true};
    }
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return {.length = 1, .valid = false};
    }
    if (at + 1 >= bytes.size()) {
        return {.length = 1, .valid = false};
    }
    const auto second = static_cast<unsigned char>(bytes[at + 1]);
    if (second < low || second > high) {
        return {.length = 1, .valid = false};
    }
    std::size_t taken = 2;
    while (taken < length && at + taken < bytes.size() &&
           is_continuation(static_cast<unsigned char>(bytes[at + taken]))) {
        ++taken;
    }
    return {.length = taken, .valid = taken == length};
}

}  // namespace

std::string lossy_utf8(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    std::size_t at = 0;
    while (at < bytes.size()) {
        const Sequence sequence = sequence_at(bytes, at);
        if (sequence.valid) {
            text.append(bytes.substr(at, sequence.length));
        } else {
            text += replacement;
        }
        at += sequence.length;
    }
    return text;
}

}  // namespace orsolt::api
