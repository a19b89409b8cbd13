#pragma once
// The marks an input draws over its spaces and tabs when it shows whitespace: a small "•" centred
// on every space and a "→" at the left edge of every tab, in the editor's invisible colour.

#include "ui-framework/text_system.hpp"

#include <string_view>
#include <vector>

namespace orsolt::ui {

// The two shaped marks: "•" at half the font size, "→" at the font size.
struct WhitespaceIndicators {
    kui::ShapedLine space;
    kui::ShapedLine tab;
};

struct WhitespaceMark {
    kui::Pixels x = 0;  // from the start of the row
    bool is_tab = false;
};

// The marks of one shaped row holding `text`: a space's mark is centred between the x of the
// space and the x of the byte after it (less half the mark's width), a tab's sits at its x.
std::vector<WhitespaceMark> whitespace_marks(std::string_view text, const kui::ShapedLine& row,
                                             kui::Pixels space_mark_width);

}  // namespace orsolt::ui
