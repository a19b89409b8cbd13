// Initials from a name's words: the first character of each of the first two.

#include "orsolt-ui/avatar/avatar_initials.hpp"

#include "orsolt-ui/input/text_case.hpp"
#include "orsolt-ui/input/utf_text.hpp"

#include <vector>

namespace orsolt::ui {

namespace {

std::string first_chars(std::string_view text, std::size_t count) {
    std::string out;
    std::vector<char32_t> chars = decode_utf8(text);
    for (std::size_t i = 0; i < chars.size() && i < count; ++i)
        append_utf8(out, chars[i]);
    return out;
}

}  // namespace

std::string avatar_initials(std::string_view name) {
    std::string initials;
    std::size_t words = 0;
    std::size_t at = 0;
    while (at < name.size() && words < 2) {
        const std::size_t end = std::min(name.find(' ', at), name.size());
        if (end > at) {
            initials += first_chars(name.substr(at, end - at), 1);
            ++words;
        }
        at = end + 1;
    }
    // A one-byte result (a one-word name starting in ASCII) widens to the name's first two
    // characters; a first letter of several bytes stays alone.
    if (initials.size() == 1)
        initials = first_chars(name, 2);
    return upper_text(initials);
}

}  // namespace orsolt::ui
