#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kelvanor::telemetry::utf8 {

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool is_valid(std::string_view bytes);

// Replaces every ill-formed sequence with U+FFFD, as a lossy decoder would.
std::string to_valid_lossy(std::string_view bytes);

// Appends the UTF-8 bytes of one code point.
void append_code_point(std::string& out, char32_t c);

// True when the text holds a control character: below U+0020, or U+007F to
// U+009F (C2 80 .. C2 9F in UTF-8).
bool has_control_characters(std::string_view text);

// True for the characters of the Unicode White_Space property: U+0009 to
// U+000D, U+0020, U+0085, U+00A0, U+1680, U+2000 to U+200A, U+2028, U+2029,
// U+202F, U+205F and U+3000.
bool is_white_space(char32_t c);

// The text without the White_Space characters at its start and end; ill-formed bytes are no
// white space and stay.
std::string_view trim_white_space(std::string_view text);

// The words of the text, each run of White_Space characters between them made
// one space and those at its ends removed; ill-formed bytes are no white space
// and stay.
std::string collapse_white_space(std::string_view text);

// True when well-formed UTF-8 text holds nothing but White_Space characters
// (or nothing at all): what remains once such white space is trimmed is empty.
bool is_blank(std::string_view text);

}  // namespace kelvanor::telemetry::utf8
