/*
 * Lowercases A to Z in a copy; other bytes, including those of multibyte UTF-8 characters, stay
 * unchanged.
 */
#include "kelvanor-desk-model/util/ascii_lower.hpp"

namespace kelvanor::desk {

std::string ascii_lower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

}  // namespace kelvanor::desk
