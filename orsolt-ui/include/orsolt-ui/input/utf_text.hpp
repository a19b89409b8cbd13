#pragma once
// UTF-8 text as the text input sees it: characters, their boundaries, and the UTF-16 offsets
// that input methods and ranges from outside use.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace orsolt::ui {

// The characters of the text; a malformed byte comes out as U+FFFD.
std::vector<char32_t> decode_utf8(std::string_view text);
void append_utf8(std::string& out, char32_t c);

// Whether `offset` starts a character (the text's end counts as one).
bool is_char_boundary(std::string_view text, std::size_t offset);
// The character boundary at or before (after) `offset`; offsets past the end give the length.
std::size_t floor_char_boundary(std::string_view text, std::size_t offset);
std::size_t ceil_char_boundary(std::string_view text, std::size_t offset);

// The text without its leading and trailing Unicode White_Space (not only ASCII blanks).
std::string_view trim_white_space(std::string_view text);

// The byte offset of a UTF-16 offset (clamped to the text).
std::size_t byte_offset_of(std::string_view text, std::size_t utf16_offset);

}  // namespace orsolt::ui
