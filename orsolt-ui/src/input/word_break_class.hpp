#pragma once
// The word-break class of a character, as the word steps of a text field tell them apart: letters
// and digits make words, connectors (such as the low line) join them, the middle marks join two
// letters or two digits around them (a Hebrew letter also keeps an apostrophe after it, and a
// double quote between two Hebrew letters), marks and format characters cling to the character
// before them unless it ends a line, katakana runs and flag pairs are one piece, a joiner binds a
// pictograph (a few letters are pictographs too) to the character before, spaces run together,
// and every other character stands alone.

namespace orsolt::ui {

enum class WordBreakClass {
    other,
    letter,
    pictographic_letter,
    hebrew_letter,
    digit,
    connector,
    mid_letter,
    mid_number,
    mid_both,
    single_quote,
    double_quote,
    extend,
    joiner,
    katakana,
    regional,
    space,
    line_end,
    pictograph,
};

WordBreakClass word_break_class(char32_t c);

}  // namespace orsolt::ui
