/*
 * Checks, repairs and tidies UTF-8 text held as plain bytes. The functions that go through text by
 * character rely on sequence_length, which validates one sequence and answers 0 when it is
 * ill-formed. What that means is up to the caller: is_valid refuses the text, to_valid_lossy puts
 * in a replacement, and the white space functions treat the byte as ordinary content.
 * code_point_at does no checks, so it is called only after sequence_length has accepted the
 * sequence.
 */
#include "telemetry-lib/util/utf8.hpp"

#include "kelvanor-base/utf8_encoder.hpp"

namespace kelvanor::telemetry::utf8 {
namespace {

// Length of the well-formed sequence starting at bytes[i], or 0 when ill-formed.
std::size_t sequence_length(std::string_view bytes, std::size_t i) {
    auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    const unsigned char lead = at(i);
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    // Bounds of the second byte, narrowed for four leads: E0 and F0 to shut out overlong forms, ED
    // to shut out the surrogates, F4 to shut out values above U+10FFFF.
    unsigned char low = 0x80, high = 0xBF;
    // C0 and C1 could only begin overlong forms, so they are refused below together with stray
    // continuation bytes.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is ill-formed; this also keeps the reads below
    // within bounds.
    if (i + length > bytes.size())
        return 0;
    const unsigned char second = at(i + 1);
    if (second < low || second > high)
        return 0;
    for (std::size_t k = 2; k < length; ++k) {
        if ((at(i + k) & 0xC0) != 0x80)
            return 0;
    }
    return length;
}

// The code point of the well-formed sequence of `length` bytes at bytes[i].
char32_t code_point_at(std::string_view bytes, std::size_t i, std::size_t length) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    // The shift leaves a mask for the lead's own bits, 0x0F for three bytes. E2 80 83 gives 2,
    // then 0x80, then 0x2003.
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        c = (c << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
    }
    return c;
}

}  // namespace

bool is_valid(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t length = sequence_length(bytes, i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

std::string to_valid_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t length = sequence_length(bytes, i);
        if (length == 0) {
            // U+FFFD replaces a single byte and reading goes on at the next one, so a text ending
            // in the cut-off sequence E2 80 gets two of them. The result can thus be longer than
            // the input.
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(bytes.substr(i, length));
            i += length;
        }
    }
    return out;
}

void append_code_point(std::string& out, char32_t c) {
    kelvanor::base::append_utf8(out, c);
}

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

std::string_view trim_white_space(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t length = sequence_length(text, start);
        if (length == 0 || !is_white_space(code_point_at(text, start, length)))
            break;
        start += length;
    }
    std::size_t end = text.size();
    while (end > start) {
        std::size_t lead = end - 1;
        // Walks back over continuation bytes to a possible lead, but not into the part already
        // trimmed at the front.
        while (lead > start && (static_cast<unsigned char>(text[lead]) & 0xC0) == 0x80)
            --lead;
        const std::size_t length = sequence_length(text, lead);
        // The sequence must reach exactly to end. For a space followed by a stray 80, the walk
        // back finds the space, whose length of 1 leaves the 80 uncovered, so trimming stops
        // there.
        if (length == 0 || lead + length != end ||
            !is_white_space(code_point_at(text, lead, length)))
            break;
        end = lead;
    }
    return text.substr(start, end - start);
}

std::string collapse_white_space(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool space_due = false;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = sequence_length(text, i);
        if (length != 0 && is_white_space(code_point_at(text, i, length))) {
            // White space is only noted here and written as one space before the next kept
            // character. Leading and trailing runs therefore vanish: "  a   b " becomes "a b".
            space_due = !out.empty();
            i += length;
            continue;
        }
        if (space_due) {
            out += ' ';
            space_due = false;
        }
        const std::size_t taken = length == 0 ? 1 : length;
        out.append(text.substr(i, taken));
        i += taken;
    }
    return out;
}

// Empty text counts as blank.
bool is_blank(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = sequence_length(text, i);
        if (length == 0 || !is_white_space(code_point_at(text, i, length))) {
            return false;  // ill-formed bytes are no white space
        }
        i += length;
    }
    return true;
}

bool has_control_characters(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F) {
            return true;
        }
        // The controls U+0080 to U+009F are encoded as C2 followed by 80 to 9F, so comparing two
        // bytes finds them without decoding.
        if (byte == 0xC2 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace kelvanor::telemetry::utf8
