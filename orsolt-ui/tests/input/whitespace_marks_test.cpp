// Whitespace marks: where a row's spaces and tabs get their marks, and an input that shows
// whitespace drawing them over its text.

#include "orsolt-ui/input/whitespace_marks.hpp"

#include "input/input_fixture.hpp"

#include <gtest/gtest.h>

#include <span>
#include <string>

namespace orsolt::ui {
namespace {

using testing::InputWindow;

// One run spans the whole text. Its length is counted in bytes, which for these ASCII strings is
// also the number of characters, so the index passed to `x_for_index` is the position in the
// string.
kui::ShapedLine shaped(InputWindow& w, std::string_view text) {
    kui::TextRun run;
    run.len = text.size();
    run.color = kui::white();
    return w.app.text_system().shape_line(text, 14, std::span(&run, 1));
}

// The text holds a space at 1, a tab at 3 and a space at 5, and the marks come back in that order.
// The last argument, 2, acts as the mark's width: a space's mark starts half of it, 1, left of the
// middle of its cell. A tab's mark gets no such shift.
TEST(WhitespaceMarks, SpacesAreCentredInTheirCellAndTabsSitAtTheirStart) {
    InputWindow w;
    w.open();
    const std::string text = "a b\tc ";
    const kui::ShapedLine row = shaped(w, text);
    const std::vector<WhitespaceMark> marks = whitespace_marks(text, row, 2);
    ASSERT_EQ(marks.size(), 3u);
    EXPECT_FLOAT_EQ(marks[0].x, (row.x_for_index(1) + row.x_for_index(2)) / 2 - 1);
    EXPECT_FALSE(marks[0].is_tab);
    EXPECT_FLOAT_EQ(marks[1].x, row.x_for_index(3));
    EXPECT_TRUE(marks[1].is_tab);
    EXPECT_FLOAT_EQ(marks[2].x, (row.x_for_index(5) + row.width()) / 2 - 1) << "a trailing space";
    EXPECT_TRUE(whitespace_marks("abc", shaped(w, "abc"), 2).empty());
}

TEST(WhitespaceMarks, AnInputShowingWhitespaceDrawsItsMarks) {
    auto open = [](InputWindow& w, bool show) {
        w.open([show](InputState s) {
            InputState field = std::move(s).default_value("a      b");
            field.show_whitespace = show;
            return field;
        });
        return w.window().capture_frame(w.app);
    };
    InputWindow plain_window;
    InputWindow marked_window;
    const kui::FrameImage plain = open(plain_window, false);
    // The two windows differ only in `show_whitespace`, so a pixel that differs between the frames
    // comes from the marks.
    const kui::FrameImage marked = open(marked_window, true);
    // Pixels that differ between the two across the run of spaces, and on the letters.
    const InputLayoutSummary& l = *marked_window.s().last_layout;
    const kui::ShapedLine& line = l.lines.front().shape;
    // Counts the pixels in the line's full height, between two text offsets, whose red, green or
    // blue differ; alpha is not compared. The positions come from the marked window's layout and
    // are used for both frames, which relies on both windows placing the text alike.
    auto differing = [&](std::size_t from, std::size_t to) {
        int n = 0;
        for (auto x = static_cast<int>(l.text_origin.x + line.x_for_index(from));
             x < static_cast<int>(l.text_origin.x + line.x_for_index(to)); ++x) {
            for (auto y = static_cast<int>(l.text_origin.y);
                 y < static_cast<int>(l.text_origin.y + l.line_height); ++y) {
                const kui::Rgba a = plain.pixel(x, y);
                const kui::Rgba b = marked.pixel(x, y);
                n += (a.r != b.r || a.g != b.g || a.b != b.b) ? 1 : 0;
            }
        }
        return n;
    };
    // The six spaces are at 1 to 6. The range from 2 to 6 covers the middle four, keeping clear of
    // the cells beside the letters.
    EXPECT_GT(differing(2, 6), 4) << "a dot over each space";
    EXPECT_EQ(differing(0, 1), 0) << "the letters are drawn as before";
}

}  // namespace
}  // namespace orsolt::ui
