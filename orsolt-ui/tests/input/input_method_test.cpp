// The input method's questions to a focused input, asked through the handler the window holds for
// it: where a range lies (for the candidate window), which character lies under a point, and
// which bytes a UTF-16 offset names.

#include "input/input_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace orsolt::ui {
namespace {

using testing::InputWindow;

// "a", then U+1F600 (four bytes, two UTF-16 units), then "bc".
const std::string emoji_text =
    "a\xF0\x9F\x98\x80"
    "bc";

struct InputMethod : InputWindow {
    InputMethod() {
        open([](InputState s) { return std::move(s).default_value(emoji_text); });
        focus();
    }
    template <class F>
    auto ask(F&& question) {
        std::optional<decltype(question(std::declval<kui::InputHandler&>(),
                                        std::declval<kui::Window&>(), std::declval<kui::App&>()))>
            answer;
        (void)app.update_window(handle, [&](kui::Window& w, kui::App& a) {
            kui::InputHandler* h = w.input_handler();
            ASSERT_NE(h, nullptr);
            answer = question(*h, w, a);
        });
        return *answer;
    }
};

TEST(InputMethod, ARangesBoundsRunFromItsStartToItsEndOnOneLine) {
    InputMethod w;
    const InputLayoutSummary& l = *w.s().last_layout;
    const auto x_at = [&](std::size_t byte) {
        return l.text_origin.x + l.lines.front().shape.x_for_index(byte);
    };
    // UTF-16 1..3 is the emoji, bytes 1..5.
    const auto b = w.ask([](kui::InputHandler& h, kui::Window& win, kui::App& a) {
        return h.bounds_for_range({1, 3}, win, a);
    });
    ASSERT_TRUE(b);
    EXPECT_FLOAT_EQ(b->origin.x, x_at(1));
    EXPECT_FLOAT_EQ(b->size.width, x_at(5) - x_at(1));
    EXPECT_FLOAT_EQ(b->size.height, l.line_height);
    const auto empty = w.ask([](kui::InputHandler& h, kui::Window& win, kui::App& a) {
        return h.bounds_for_range({4, 4}, win, a);
    });
    ASSERT_TRUE(empty);
    EXPECT_FLOAT_EQ(empty->origin.x, x_at(6));
    EXPECT_FLOAT_EQ(empty->size.width, 0);
}

// A range over two lines is one line tall on its start's line, as wide as the way to its end's x.
TEST(InputMethod, ARangeOverTwoLinesIsBoxedOnItsFirstLine) {
    InputWindow w;
    w.open([](InputState s) { return std::move(s).multi_line(3, 3, 3).default_value("lap\nx"); });
    w.focus();
    const InputLayoutSummary& l = *w.s().last_layout;
    const auto b = w.app.update_window(w.handle, [](kui::Window& win, kui::App& a) {
        return win.input_handler()->bounds_for_range({1, 5}, win, a);
    });
    ASSERT_TRUE(b && *b);
    const float start_x = l.text_origin.x + l.lines[0].shape.x_for_index(1);
    const float end_x = l.text_origin.x + l.lines[1].shape.x_for_index(1);
    EXPECT_FLOAT_EQ((*b)->origin.y, l.text_origin.y);
    EXPECT_FLOAT_EQ((*b)->size.height, l.line_height);
    EXPECT_FLOAT_EQ((*b)->origin.x, std::min(start_x, end_x));
    EXPECT_FLOAT_EQ((*b)->size.width, std::abs(end_x - start_x));
}

TEST(InputMethod, APointOutsideTheTextNamesNoCharacter) {
    InputMethod w;
    const kui::Bounds text = w.s().last_layout->bounds;
    struct Case {
        kui::Point at;
        std::optional<std::size_t> index;
    };
    const Case cases[] = {
        {{text.left() - 1, text.center().y}, std::nullopt},
        {{text.center().x, text.top() - 1}, std::nullopt},
        {{text.right(), text.center().y}, std::nullopt},
        {w.point_at(0), 0},
        {w.point_at(5), 3},  // after the emoji: three UTF-16 units in
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.at.x) + "," + ::testing::PrintToString(c.at.y));
        EXPECT_EQ(w.ask([&](kui::InputHandler& h, kui::Window& win, kui::App& a) {
            return h.character_index_for_point(c.at, win, a);
        }),
                  c.index);
    }
}

// A UTF-16 offset between the emoji's two halves names the emoji from its start, so the text
// the input method reads from there begins with the whole emoji; ends past the text stop at its
// end. The input method is told the range it was given.
TEST(InputMethod, TheTextOfARangeAndTheRangeActuallyRead) {
    InputMethod w;
    EXPECT_EQ(w.s().offset_of_utf16(2), 1u);
    EXPECT_EQ(w.s().offset_of_utf16(3), 5u);
    EXPECT_EQ(w.s().offset_of_utf16(99), emoji_text.size());
    struct Case {
        kui::Utf16Range asked;
        std::string text;
        kui::Utf16Range read;
    };
    const std::vector<Case> cases{
        {{0, 1000}, emoji_text, {0, 5}},
        {{5, 5}, "", {5, 5}},
        {{2, 5},
         "\xF0\x9F\x98\x80"
         "bc",
         {1, 5}},
        {{7, 9}, "", {5, 5}},
    };
    for (const Case& c : cases) {
        std::optional<kui::Utf16Range> read;
        EXPECT_EQ(w.ask([&](kui::InputHandler& h, kui::Window& win, kui::App& a) {
            return h.text_for_range(c.asked, read, win, a);
        }),
                  std::optional<std::string>(c.text))
            << c.asked.start << ".." << c.asked.end;
        EXPECT_EQ(read, std::optional<kui::Utf16Range>(c.read))
            << c.asked.start << ".." << c.asked.end;
    }
}

}  // namespace
}  // namespace orsolt::ui
