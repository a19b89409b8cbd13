#pragma once
// The letters whose capital form is several characters: the sharp s, the Latin and Armenian
// ligatures, a few Latin letters with marks that have no precomposed capital, and Greek letters
// with an iota subscript, a breathing over upsilon or a diaeresis with an accent. Every other
// letter has a single-character capital.

#include <string>

namespace orsolt::ui {

// Appends the capital form of `c` to `out` and returns true when it is several characters;
// returns false, and leaves `out`, for any other character.
bool append_multi_character_capital(std::string& out, char32_t c);

}  // namespace orsolt::ui
