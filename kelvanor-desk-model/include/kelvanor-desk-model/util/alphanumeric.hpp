#pragma once
// Whether a character is a letter or a digit of any script, as Unicode defines them.

namespace kelvanor::desk {

// True for the characters that are Unicode alphabetic (the Alphabetic property: letters, letter
// numbers and the marks counted with the letters, such as the vowel signs of Indic scripts) or
// numeric (general categories Nd, Nl and No); false for anything else, including values above
// U+10FFFF. The table is generated from the Unicode data by scripts/generate-alphanumeric-table.
bool is_alphanumeric(char32_t c);

}  // namespace kelvanor::desk
