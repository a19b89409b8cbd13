#pragma once
// Word steps over the editor's text, as Unicode word boundaries split it: a word (letters and
// digits, joined by an apostrophe or a full stop between letters, or by a comma or a full stop
// between digits) is one piece, a run of katakana is one, a pair of flag letters is one, and
// pictographs joined by a zero-width joiner are one; every ideograph and every other mark is a
// piece of its own; combining marks go with the character before them unless it ends a line; a
// piece made of white space only is stepped over.

#include "orsolt-ui/input/rope.hpp"

#include <cstddef>

namespace orsolt::ui {

// Unicode White_Space.
bool is_unicode_white_space(char32_t c);

// The end of the run of white space from `from` that stops before a line break (LF or CR).
std::size_t blank_run_end(const Rope& text, std::size_t from);

// The end of the first piece after `from` that is not white space; the text's end when none.
std::size_t next_word_end_in(const Rope& text, std::size_t from);
// The start of the last piece before `to` that is not white space; 0 when none.
std::size_t previous_word_start_in(const Rope& text, std::size_t to);

}  // namespace orsolt::ui
