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

// In a text area scrolled past its first lines, a range whose start is not laid out is boxed at
// the text's top-left corner; one whose end is not laid out spans from the left edge to its start.
TEST(InputMethod, ARangeEndOutOfTheLaidOutRowsStandsAtTheTextsEdge) {
    InputWindow w;
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "lap " + std::to_string(i) + "\n";
    w.open([&](InputState s) { return std::move(s).multi_line(3, 3, 3).default_value(text); });
    w.focus();
    w.update([](InputState& s, kui::Window&, kui::Context<InputState>& cx) {
        s.update_scroll_offset(kui::Point{0, -200}, cx);
    });
    const InputLayoutSummary& l = *w.s().last_layout;
    ASSERT_GT(l.first_row, 0u);
    const auto bounds_of = [&](kui::Utf16Range r) {
        return *w.app.update_window(w.handle, [&](kui::Window& win, kui::App& a) {
            return win.input_handler()->bounds_for_range(r, win, a);
        });
    };
    const auto hidden_start = bounds_of({0, 2});
    ASSERT_TRUE(hidden_start);
    EXPECT_FLOAT_EQ(hidden_start->origin.x, l.text_origin.x);
    EXPECT_FLOAT_EQ(hidden_start->origin.y,
                    l.text_origin.y - static_cast<float>(l.first_row) * l.line_height);
    EXPECT_FLOAT_EQ(hidden_start->size.height, l.line_height);

    const std::size_t shown = l.lines.front().start + 2;
    const auto hidden_end = bounds_of({shown, text.size()});
    ASSERT_TRUE(hidden_end);
    const float start_x = l.lines.front().shape.x_for_index(2);
    EXPECT_FLOAT_EQ(hidden_end->origin.x, l.text_origin.x);
    EXPECT_FLOAT_EQ(hidden_end->origin.y, l.text_origin.y);
    EXPECT_FLOAT_EQ(hidden_end->size.width, start_x);
}

// A point below a text area's last line, inside its box, names no character.
TEST(InputMethod, APointBelowTheLastLineNamesNoCharacter) {
    InputWindow w;
    w.open([](InputState s) { return std::move(s).multi_line(3, 3, 3).default_value("ab\ncd"); });
    w.focus();
    const InputLayoutSummary& l = *w.s().last_layout;
    ASSERT_EQ(l.lines.size(), 2u);
    const auto index_at = [&](float rows_down) {
        const kui::Point at{l.text_origin.x + 1, l.text_origin.y + rows_down * l.line_height};
        return *w.app.update_window(w.handle, [&](kui::Window& win, kui::App& a) {
            return win.input_handler()->character_index_for_point(at, win, a);
        });
    };
    EXPECT_EQ(index_at(1.5f), std::optional<std::size_t>(3));
    ASSERT_LT(l.text_origin.y + 2.5f * l.line_height, l.bounds.bottom());
    EXPECT_EQ(index_at(2.5f), std::nullopt);
}

// The steps of a composition leave the caret's blink alone; its commit holds the caret shown.
TEST(InputMethod, ACompositionLeavesTheBlinkAndItsCommitHoldsTheCaret) {
    InputMethod w;
    const BlinkCursor before = w.s().blink_cursor;
    ASSERT_FALSE(before.paused);
    w.ask([](kui::InputHandler& h, kui::Window& win, kui::App& a) {
        h.replace_and_mark_text_in_range(std::nullopt, "n", std::nullopt, win, a);
        h.replace_and_mark_text_in_range(std::nullopt, "ni", std::nullopt, win, a);
        return true;
    });
    EXPECT_FALSE(w.s().blink_cursor.paused);
    EXPECT_EQ(w.s().blink_cursor.epoch, before.epoch);
    w.ask([](kui::InputHandler& h, kui::Window& win, kui::App& a) {
        h.replace_text_in_range(std::nullopt, "\xE4\xBD\xA0", win, a);
        return true;
    });
    EXPECT_TRUE(w.s().blink_cursor.paused);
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
