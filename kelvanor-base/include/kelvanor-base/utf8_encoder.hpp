#pragma once
// Encoding one Unicode code point as UTF-8, for every library that builds text from code points
// (decoded escapes, UTF-16 text from files, typed characters).

#include <string>

namespace kelvanor::base {

// Appends the one to four UTF-8 bytes of `code_point`, which the caller has checked to be at most
// U+10FFFF.
void append_utf8(std::string& out, char32_t code_point);

}  // namespace kelvanor::base
