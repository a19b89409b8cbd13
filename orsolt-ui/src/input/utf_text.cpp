#include "orsolt-ui/input/utf_text.hpp"

#include "kelvanor-base/utf8_encoder.hpp"
#include "orsolt-ui/input/word_boundaries.hpp"

#include <algorithm>

namespace orsolt::ui {

namespace {

constexpr char32_t replacement_char = 0xFFFD;

bool is_continuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

// The length of the sequence a lead byte starts (1 for a stray byte).
std::size_t sequence_length(unsigned char lead) {
    if (lead < 0x80)
        return 1;
    if ((lead & 0xE0) == 0xC0)
        return 2;
    if ((lead & 0xF0) == 0xE0)
        return 3;
    if ((lead & 0xF8) == 0xF0)
        return 4;
    return 1;
}

}  // namespace

std::vector<char32_t> decode_utf8(std::string_view text) {
    std::vector<char32_t> out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        auto lead = static_cast<unsigned char>(text[i]);
        std::size_t n = sequence_length(lead);
        if (n == 1) {
            out.push_back(lead < 0x80 ? lead : replacement_char);
            ++i;
            continue;
        }
        if (i + n > text.size()) {
            out.push_back(replacement_char);
            ++i;
            continue;
        }
        char32_t c = lead & (0x7F >> n);
        bool ok = true;
        for (std::size_t k = 1; k < n; ++k) {
            auto b = static_cast<unsigned char>(text[i + k]);
            ok = ok && is_continuation(b);
            c = (c << 6) | (b & 0x3F);
        }
        out.push_back(ok ? c : replacement_char);
        i += ok ? n : 1;
    }
    return out;
}

void append_utf8(std::string& out, char32_t c) {
    kelvanor::base::append_utf8(out, c);
}

bool is_char_boundary(std::string_view text, std::size_t offset) {
    if (offset >= text.size())
        return offset == text.size();
    return !is_continuation(static_cast<unsigned char>(text[offset]));
}

std::size_t floor_char_boundary(std::string_view text, std::size_t offset) {
    if (offset >= text.size())
        return text.size();
    while (offset > 0 && !is_char_boundary(text, offset))
        --offset;
    return offset;
}

std::size_t ceil_char_boundary(std::string_view text, std::size_t offset) {
    if (offset >= text.size())
        return text.size();
    while (!is_char_boundary(text, offset))
        ++offset;
    return offset;
}

std::size_t byte_offset_of(std::string_view text, std::size_t utf16_offset) {
    std::size_t units = 0;
    std::size_t i = 0;
    while (i < text.size() && units < utf16_offset) {
        auto b = static_cast<unsigned char>(text[i]);
        units += (b & 0xF8) == 0xF0 ? 2 : 1;
        i = ceil_char_boundary(text, i + 1);
    }
    return i;
}

std::string_view trim_white_space(std::string_view text) {
    const auto white_at = [&](std::size_t from, std::size_t to) {
        const std::vector<char32_t> c = decode_utf8(text.substr(from, to - from));
        return c.size() == 1 && is_unicode_white_space(c[0]);
    };
    std::size_t begin = 0;
    while (begin < text.size()) {
        const std::size_t next = ceil_char_boundary(text, begin + 1);
        if (!white_at(begin, next))
            break;
        begin = next;
    }
    std::size_t end = text.size();
    while (end > begin) {
        const std::size_t previous = floor_char_boundary(text, end - 1);
        if (!white_at(previous, end))
            break;
        end = previous;
    }
    return text.substr(begin, end - begin);
}

}  // namespace orsolt::ui
