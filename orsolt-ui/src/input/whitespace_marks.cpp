#include "orsolt-ui/input/whitespace_marks.hpp"

namespace orsolt::ui {

std::vector<WhitespaceMark> whitespace_marks(std::string_view text, const kui::ShapedLine& row,
                                             kui::Pixels space_mark_width) {
    std::vector<WhitespaceMark> marks;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ' ') {
            const kui::Pixels middle = (row.x_for_index(i) + row.x_for_index(i + 1)) / 2;
            marks.push_back({.x = middle - space_mark_width / 2, .is_tab = false});
        } else if (text[i] == '\t') {
            marks.push_back({.x = row.x_for_index(i), .is_tab = true});
        }
    }
    return marks;
}

}  // namespace orsolt::ui
