// What an input shows as its rows: long lines of a wrapping text area broken into several rows,
// folded lines left out, and the caret and vertical motion following the rows on screen.

#include "input/input_fixture.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orsolt::ui {
namespace {

using testing::InputWindow;

std::vector<std::size_t> laid_out_starts(const InputState& s) {
    std::vector<std::size_t> starts;
    for (const LaidOutLine& l : s.last_layout->lines)
        starts.push_back(l.start);
    return starts;
}

// Twelve words of five letters: far wider than the 300 px field.
const std::string long_line = [] {
    std::string t;
    for (int i = 0; i < 12; ++i)
        t += "words ";
    return t + "end";
}();

TEST(DisplayRows, AWrappingTextAreaBreaksLongLinesIntoRows) {
    InputWindow w;
    w.open([](InputState s) {
        InputState area = std::move(s).multi_line(8, 1, 8).default_value(long_line + "\nshort");
        area.mode.soft_wrap = true;
        return area;
    });
    w.focus();
    const InputState& s = w.s();
    ASSERT_GT(s.wrapper.row_count(), 2u) << "the long line takes several rows";
    EXPECT_EQ(s.last_layout->lines.size(), s.wrapper.row_count());
    EXPECT_EQ(s.last_layout->lines.back().start, long_line.size() + 1) << "'short' is last";
    for (const LaidOutLine& l : s.last_layout->lines)
        EXPECT_LE(l.shape.width(), s.last_layout->bounds.size.width + 1);

    // Down from the start walks the wrapped rows of the first line before reaching the second.
    w.update([](InputState& st, kui::Window& win, kui::Context<InputState>& c) {
        st.collapse_to(0, ScrollStep::backward, win, c);
    });
    w.key("down");
    const std::size_t second_row = w.s().last_layout->lines[1].start;
    EXPECT_EQ(w.s().cursor(), second_row);
    EXPECT_LT(w.s().cursor(), long_line.size());
    w.key("up");
    EXPECT_EQ(w.s().cursor(), 0u);

    // An edit on the short line re-wraps nothing else.
    const std::size_t rows = w.s().wrapper.row_count();
    w.key("ctrl-end");
    w.type("!");
    EXPECT_EQ(w.s().wrapper.row_count(), rows);
}

TEST(DisplayRows, WithoutWrappingEveryLineIsOneRow) {
    InputWindow w;
    w.open([](InputState s) {
        InputState area = std::move(s).multi_line(4, 1, 4).default_value(long_line + "\nb");
        area.mode.soft_wrap = false;
        return area;
    });
    EXPECT_EQ(w.s().wrapper.row_count(), 2u);
    EXPECT_EQ(laid_out_starts(w.s()), (std::vector<std::size_t>{0, long_line.size() + 1}));
}

TEST(DisplayRows, FoldedLinesAreLeftOutAndSteppedOver) {
    InputWindow w;
    w.open([](InputState s) {
        return std::move(s).multi_line(8, 1, 8).default_value("a {\n  b\n  c\n}\nd");
    });
    w.focus();
    w.update([](InputState& s, kui::Window&, kui::Context<InputState>& c) {
        s.folds.set_foldable({FoldRange{.start_line = 0, .end_line = 3}});
        s.toggle_fold(0, c);
    });
    EXPECT_EQ(w.s().display_row_count(), 3u);
    // Lines "a {", "}" and "d" are shown; "  b" and "  c" are inside the fold.
    EXPECT_EQ(laid_out_starts(w.s()), (std::vector<std::size_t>{0, 12, 14}));

    w.update([](InputState& s, kui::Window& win, kui::Context<InputState>& c) {
        s.collapse_to(1, ScrollStep::backward, win, c);
    });
    w.key("down");
    EXPECT_EQ(w.s().cursor(), 13u) << "from 'a {' straight to '}'";
    w.key("up");
    EXPECT_EQ(w.s().cursor(), 1u);

    // An edit below the fold keeps it; unfolding shows every line again.
    w.key("ctrl-end");
    w.type("!");
    EXPECT_EQ(w.s().display_row_count(), 3u);
    w.update([](InputState& s, kui::Window&, kui::Context<InputState>& c) { s.toggle_fold(0, c); });
    EXPECT_EQ(w.s().display_row_count(), 5u);
    EXPECT_EQ(w.s().last_layout->lines.size(), 5u);
}

}  // namespace
}  // namespace orsolt::ui
