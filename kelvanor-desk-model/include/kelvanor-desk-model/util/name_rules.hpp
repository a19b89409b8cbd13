#pragma once
// Character rules of names the program makes: the characters of a file name made from a display
// name, the characters of a path component of the managed downloads store, and lower-case
// hexadecimal text of bytes (digests, fingerprints).

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kelvanor::desk {

// Control characters (U+0000-U+001F, U+007F-U+009F) and < > : " / \ | ? * become "_"; every
// other character is kept. Trimming is the file-name helper's next step. Invalid UTF-8 is
// replaced first.
std::string file_name_chars(std::string_view display_name);

// ASCII letters, digits, "-", "." and "_" are kept; every other character (a non-ASCII letter
// counts once) becomes "_". The store names an empty result "resource".
std::string download_component_chars(std::string_view identifier);

// Two zero-padded lower-case digits per byte, in order.
std::string hex_lower(std::span<const std::uint8_t> bytes);

}  // namespace kelvanor::desk
