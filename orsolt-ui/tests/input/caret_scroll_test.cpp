// Where the view scrolls to keep the caret in sight: short of the right edge of a single line by
// a margin that depends on the alignment, and out of a band of rows at the top and bottom of a
// multi-line input.

#include "input/input_fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

namespace orsolt::ui {
namespace {

using testing::InputWindow;
using Ctx = kui::Context<InputState>;

// The caret's x within the text box, after the scroll.
float caret_x_in_box(InputWindow& w) {
    const InputState& s = w.s();
    const InputLayoutSummary& l = *s.last_layout;
    const LaidOutLine& line = l.lines.front();
    const std::size_t column = std::min(s.shown_column(line.start, s.cursor()), line.shape.len());
    return s.scroll_offset.x + line.shape.x_for_index(column);
}

TEST(CaretScroll, TypingPastTheRightEdgeKeepsTheCaretShortOfItByTheAlignmentsMargin) {
    struct Case {
        const char* name;
        std::uint8_t align;
        float margin_px;  // at the 14 px root
    };
    for (const Case c : {Case{"left", 0, 10}, Case{"centred", 1, 2}, Case{"right", 2, 0}}) {
        SCOPED_TRACE(c.name);
        InputWindow w;
        w.text_align = c.align;
        w.open();
        w.window().set_rem_size(14);
        w.focus();
        for (int i = 0; i < 8; ++i)
            w.type("throttle ");
        w.draw();
        const float width = w.s().last_layout->bounds.size.width;
        EXPECT_NEAR(caret_x_in_box(w), width - c.margin_px, 0.5f);
        // Home brings the line back to its start.
        (void)w.key("home");
        w.draw();
        EXPECT_EQ(w.s().scroll_offset.x, 0.f);
        // Selecting everything leaves the view where it is.
        (void)w.key("secondary-a");
        w.draw();
        EXPECT_EQ(w.s().selected_range.length(), w.s().text_len());
        EXPECT_EQ(w.s().scroll_offset.x, 0.f);
    }
}

// A paste that takes the caret past the right edge shows it inside the field: the scroll the
// paste asks for is measured on the line before the paste, and the line as pasted, once shaped,
// brings the caret back into the view.
TEST(CaretScroll, APastePastTheRightEdgeShowsTheCaret) {
    InputWindow w;
    w.open();
    w.window().set_rem_size(14);
    w.focus();
    w.app.write_to_clipboard({"throttle brake steering speed gear rpm lap sector split delta"});
    EXPECT_TRUE(w.key("secondary-v"));
    w.draw();
    const float width = w.s().last_layout->bounds.size.width;
    ASSERT_LT(w.s().scroll_offset.x, 0.f);
    EXPECT_NEAR(caret_x_in_box(w), width - 10, 0.5f);
}

// A code editor scrolls on past its last line by the rows it is told, else by three lines or
// half its view, the larger; a text area stops at its last line.
TEST(CaretScroll, ACodeEditorScrollsItsLastLineUpIntoTheView) {
    std::string ten_lines;
    for (int i = 0; i < 10; ++i)
        ten_lines += "x = 1\n";
    struct Case {
        bool editor;
        std::optional<std::size_t> beyond_rows;
    };
    for (const Case c : {Case{true, std::nullopt}, Case{true, 1}, Case{false, std::nullopt}}) {
        SCOPED_TRACE(c.editor);
        InputWindow w;
        w.open(
            [&](InputState s) {
                s = c.editor ? std::move(s).code_editor("lua") : std::move(s).multi_line(4, 4, 4);
                s.scroll_beyond_rows = c.beyond_rows;
                return std::move(s).default_value(ten_lines);
            },
            [](kui::Entity<InputState> s) {
                return kui::into_any(
                    kui::div()
                        .p(kui::px(10))
                        .child(Input(std::move(s))
                                   .style(kui::StyleRefinement().w(kui::px(300)).h(kui::px(100)))));
            });
        w.update([](InputState& s, kui::Window&, kui::Context<InputState>& cx) {
            s.update_scroll_offset(kui::Point{0, -100000}, cx);
        });
        const InputLayoutSummary& l = *w.s().last_layout;
        const float view = l.bounds.size.height;
        const float rows = static_cast<float>(w.s().display_row_count()) * l.line_height;
        float below = c.editor ? std::max(3 * l.line_height, view / 2) : 0.f;
        if (c.beyond_rows)
            below = static_cast<float>(*c.beyond_rows) * l.line_height;
        EXPECT_NEAR(w.s().scroll_offset.y, view - rows - below, 0.5);
    }
}

// A view scrolled so that its top falls inside row 7 lays out from row 6, the row wholly above
// it, down to the row its bottom edge cuts.
TEST(CaretScroll, TheRowAboveTheViewIsLaidOutToo) {
    std::string text;
    for (int i = 0; i < 100; ++i)
        text += "row " + std::to_string(i) + "\n";
    InputWindow w;
    w.open([&](InputState s) { return std::move(s).multi_line(6, 6, 6).default_value(text); },
           [](kui::Entity<InputState> s) {
               return kui::into_any(kui::div().child(
                   Input(std::move(s))
                       .style(kui::StyleRefinement().w(kui::px(300)).line_height(kui::px(20)))));
           });
    w.update([](InputState& s, kui::Window&, Ctx&) { s.scroll_offset = {0, -150}; });
    w.draw();
    const InputLayoutSummary& l = *w.s().last_layout;
    ASSERT_EQ(l.line_height, 20.f);
    EXPECT_EQ(l.first_row, 6u);
    EXPECT_EQ(l.lines.front().index, 6u);
    // 120 px from y = 150: rows 7 to 13 are in sight, row 13 cut by the bottom edge.
    EXPECT_EQ(l.first_row + l.lines.size(), 14u);
    EXPECT_FLOAT_EQ(l.text_origin.y - l.bounds.origin.y, 6 * 20.f - 150);
}

// The text scrolls sideways as far as its longest line, also while only short lines are shown.
TEST(CaretScroll, TheContentIsAsWideAsTheLongestLineOutOfSight) {
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "x\n";
    text += std::string(300, 'm');
    InputWindow w;
    w.open([&](InputState s) {
        s = std::move(s).code_editor("lua").default_value(text);
        s.mode.soft_wrap = false;
        return s;
    });
    w.draw();
    const InputLayoutSummary& l = *w.s().last_layout;
    ASSERT_EQ(l.first_row, 0u);
    ASSERT_LT(l.lines.size(), 40u) << "the long line is out of sight";
    EXPECT_GT(w.s().last_content_size.width, 300 * 5.f);
}

TEST(CaretScroll, LinesThatWrapNeverScrollSideways) {
    InputWindow w;
    w.open([](InputState s) { return std::move(s).multi_line(4, 4, 4); });
    w.window().set_rem_size(14);
    w.focus();
    // One long word, broken wherever a row is full: the caret reaches the right edge.
    for (int i = 0; i < 80; ++i) {
        w.type("m");
        w.draw();
        EXPECT_EQ(w.s().scroll_offset.x, 0.f) << "after " << i + 1 << " letters";
    }
    EXPECT_GT(w.s().display_row_count(), 1u) << "the text wrapped";
}

// A code editor scrolled sideways to the end of a long line comes back to the left edge when
// wrapping is turned on, and its rows then hold the whole line.
TEST(CaretScroll, TurningWrappingOnBringsTheViewBackToTheLeftEdge) {
    InputWindow w;
    w.open([](InputState s) {
        return std::move(s).code_editor("lua").default_value(std::string(200, 'm') + "\nend");
    });
    w.focus();
    w.update([](InputState& s, kui::Window&, Ctx& cx) { s.set_soft_wrap(false, cx); });
    w.draw();
    w.update([](InputState& s, kui::Window& win, Ctx& cx) {
        s.collapse_to(200, ScrollStep::forward, win, cx);
    });
    w.draw();
    ASSERT_LT(w.s().scroll_offset.x, 0.f) << "the line's end is shown";
    const std::size_t unwrapped_rows = w.s().display_row_count();
    w.update([](InputState& s, kui::Window&, Ctx& cx) { s.set_soft_wrap(true, cx); });
    w.draw();
    EXPECT_EQ(w.s().scroll_offset.x, 0.f);
    EXPECT_GT(w.s().display_row_count(), unwrapped_rows) << "the long line wraps";
}

TEST(CaretScroll, AMultiLineInputKeepsTheCaretOutOfABandOfRowsAtItsEdges) {
    enum class Kind { code_editor, plain, growing };
    struct Case {
        const char* name;
        Kind kind;
        float height_px;
        float margin_rows;
        std::optional<std::size_t> scroll_margin_rows = std::nullopt;
    };
    const Case cases[] = {
        {"code editor of 30 rows", Kind::code_editor, 30, 3},
        {"code editor of 10 rows", Kind::code_editor, 10, 1},
        {"plain multi-line input of 30 rows", Kind::plain, 30, 3},
        {"plain multi-line input of 10 rows", Kind::plain, 10, 1},
        {"plain input of 12 rows keeping 4", Kind::plain, 12, 4, 4},
        {"code editor of 30 rows keeping 2", Kind::code_editor, 30, 2, 2},
        {"growing field", Kind::growing, 6, 1},
        {"growing field asked to keep 2", Kind::growing, 6, 1, 2},
    };
    std::string text;
    for (int i = 0; i < 100; ++i)
        text += "line " + std::to_string(i) + "\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InputWindow w;
        const float rows = c.height_px;
        w.open(
            [&](InputState s) {
                if (c.kind == Kind::code_editor)
                    s = std::move(s).code_editor("lua");
                else if (c.kind == Kind::growing)
                    s = std::move(s).multi_line(6, 6, 6);
                else
                    s.mode.multi_line = true;
                s.scroll_margin_rows = c.scroll_margin_rows;
                return std::move(s).default_value(text);
            },
            [&](kui::Entity<InputState> s) {
                return kui::into_any(kui::div().key_context("Host").child(
                    Input(std::move(s))
                        .style(kui::StyleRefinement()
                                   .w(kui::px(300))
                                   .h(kui::px(rows * 20))
                                   .line_height(kui::px(20)))));
            });
        w.focus();
        w.update([](InputState& s, kui::Window& win, Ctx& cx) {
            s.collapse_to(0, ScrollStep::wrapped, win, cx);
        });
        const float h = w.s().last_layout->line_height;
        const float view_h = w.s().last_layout->bounds.size.height;
        for (int i = 0; i < 40; ++i) {
            (void)w.key("down");
            w.draw();
        }
        // The caret's row starts the margin above the bottom edge (with a margin of one row its
        // bottom is on the edge) ...
        const float caret_top_down =
            static_cast<float>(w.s().line_of(w.s().cursor())) * h + w.s().scroll_offset.y;
        EXPECT_NEAR(caret_top_down, view_h - c.margin_rows * h, 0.5f);
        for (int i = 0; i < 30; ++i) {
            (void)w.key("up");
            w.draw();
        }
        // ... and ends the margin below the top edge (with one row its top is on the edge).
        const float caret_top =
            static_cast<float>(w.s().line_of(w.s().cursor())) * h + w.s().scroll_offset.y;
        EXPECT_NEAR(caret_top + h, c.margin_rows * h, 0.5f);
        // A caret put on the last row shown whole at once (a press there) leaves the view where
        // it is; one put on the row below it brings that row's bottom to the edge.
        const float before = w.s().scroll_offset.y;
        const std::size_t first_shown = static_cast<std::size_t>(std::lround(-before / h));
        const std::size_t last_row = first_shown + static_cast<std::size_t>(view_h / h) - 1;
        const auto press_on = [&](std::size_t row) {
            w.update([&](InputState& s, kui::Window& win, Ctx& cx) {
                s.collapse_to(s.line_start(row), ScrollStep::wrapped, win, cx);
            });
            return w.s().scroll_offset.y;
        };
        EXPECT_NEAR(press_on(last_row), before, 0.5f);
        EXPECT_NEAR(static_cast<float>(last_row + 2) * h + press_on(last_row + 1), view_h, 0.5f);
    }
}

// A code editor of `rows` rows of 20 px over 200 lines, focused.
void open_editor(InputWindow& w, float rows) {
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += "line " + std::to_string(i) + "\n";
    w.open([&](InputState s) { return std::move(s).code_editor("lua").default_value(text); },
           [rows](kui::Entity<InputState> s) {
               return kui::into_any(
                   kui::div().key_context("Host").child(Input(std::move(s))
                                                            .style(kui::StyleRefinement()
                                                                       .w(kui::px(300))
                                                                       .h(kui::px(rows * 20))
                                                                       .line_height(kui::px(20)))));
           });
    w.focus();
}

float caret_row_top(InputWindow& w) {
    return static_cast<float>(w.s().line_of(w.s().cursor())) * w.s().last_layout->line_height +
           w.s().scroll_offset.y;
}

// A page move brings its row in from out of sight with the band of the move: Page Down puts the
// row's top the margin above the bottom edge, Page Up its bottom the margin below the top edge.
TEST(CaretScroll, APageMoveBringsItsRowInsideTheBand) {
    struct Case {
        float rows;
        float margin_rows;
    };
    for (const Case c : {Case{30, 3}, Case{10, 1}}) {
        SCOPED_TRACE(c.rows);
        InputWindow w;
        open_editor(w, c.rows);
        const float h = w.s().last_layout->line_height;
        const float view_h = w.s().last_layout->bounds.size.height;
        (void)w.key("pagedown");
        w.draw();
        EXPECT_EQ(w.s().line_of(w.s().cursor()), static_cast<std::size_t>(view_h / h));
        EXPECT_NEAR(caret_row_top(w), view_h - c.margin_rows * h, 0.5f);
        (void)w.key("pagedown");
        w.draw();
        (void)w.key("pageup");
        w.draw();
        EXPECT_NEAR(caret_row_top(w) + h, c.margin_rows * h, 0.5f);
    }
}

// A step sideways on the first or last row in sight leaves the view where it is: it keeps a
// single row, which that row already has.
TEST(CaretScroll, AStepSidewaysOnARowAtTheEdgeDoesNotScroll) {
    InputWindow w;
    open_editor(w, 30);
    const float h = w.s().last_layout->line_height;
    const auto last_whole_row =
        40 + static_cast<std::size_t>(w.s().last_layout->bounds.size.height / h) - 1;
    for (const std::size_t row : {std::size_t{40}, last_whole_row}) {
        SCOPED_TRACE(row);
        w.update([&](InputState& s, kui::Window& win, Ctx& cx) {
            s.update_scroll_offset(kui::Point{0, -40 * h}, cx);
            s.collapse_to(s.line_start(row) + 2, ScrollStep::wrapped, win, cx);
        });
        ASSERT_NEAR(w.s().scroll_offset.y, -40 * h, 0.5f);
        for (const char* key : {"right", "left"}) {
            (void)w.key(key);
            w.draw();
            EXPECT_NEAR(w.s().scroll_offset.y, -40 * h, 0.5f) << key;
        }
    }
}

// A word step has no way up or down: one that carries the caret past the bottom or top edge of
// a tall editor brings its row just into sight, without the band of rows of a move down or up.
TEST(CaretScroll, AWordStepPastAnEdgeBringsItsRowJustIntoSight) {
    InputWindow w;
    open_editor(w, 30);
    const float h = w.s().last_layout->line_height;
    const float view_h = w.s().last_layout->bounds.size.height;
    const std::size_t last_whole_row = static_cast<std::size_t>(view_h / h) - 1;
    w.update([&](InputState& s, kui::Window& win, Ctx& cx) {
        s.collapse_to(s.line_end(last_whole_row), ScrollStep::wrapped, win, cx);
    });
    ASSERT_EQ(w.s().scroll_offset.y, 0.f);
    (void)w.key("ctrl-right");
    w.draw();
    ASSERT_EQ(w.s().line_of(w.s().cursor()), last_whole_row + 1);
    EXPECT_NEAR(caret_row_top(w) + h, view_h, 0.5f) << "the row's bottom on the bottom edge";

    w.update([&](InputState& s, kui::Window& win, Ctx& cx) {
        s.update_scroll_offset(kui::Point{0, -40 * h}, cx);
        s.collapse_to(s.line_start(40), ScrollStep::wrapped, win, cx);
    });
    ASSERT_NEAR(w.s().scroll_offset.y, -40 * h, 0.5f);
    (void)w.key("ctrl-left");
    w.draw();
    ASSERT_EQ(w.s().line_of(w.s().cursor()), 39u);
    EXPECT_NEAR(caret_row_top(w), 0.f, 0.5f) << "the row's top on the top edge";
}

// Shift-Down and Shift-Up move the view a row at a time once the selection's moving end comes
// into the band of rows at the bottom or top edge, so that it never leaves the view; an end
// stepped to the row above the view brings that row in.
TEST(CaretScroll, ShiftUpAndDownKeepTheSelectionsEndInSightARowAtATime) {
    struct Case {
        const char* name;
        bool code_editor;
        float rows;
        float margin_rows;
    };
    const Case cases[] = {
        {"code editor of 30 rows", true, 30, 3},
        {"code editor of 10 rows", true, 10, 1},
        {"plain multi-line input of 30 rows", false, 30, 3},
    };
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += "line " + std::to_string(i) + "\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InputWindow w;
        w.open(
            [&](InputState s) {
                if (c.code_editor)
                    s = std::move(s).code_editor("lua");
                else
                    s.mode.multi_line = true;
                return std::move(s).default_value(text);
            },
            [&](kui::Entity<InputState> s) {
                return kui::into_any(kui::div().key_context("Host").child(
                    Input(std::move(s))
                        .style(kui::StyleRefinement()
                                   .w(kui::px(300))
                                   .h(kui::px(c.rows * 20))
                                   .line_height(kui::px(20)))));
            });
        w.focus();
        const float h = w.s().last_layout->line_height;
        const float view_h = w.s().last_layout->bounds.size.height;
        const auto step = [&](const char* key) {
            const float before = w.s().scroll_offset.y;
            (void)w.key(key);
            w.draw();
            return w.s().scroll_offset.y - before;
        };
        for (int i = 0; i < 40; ++i) {
            const float moved = step("shift-down");
            EXPECT_TRUE(moved == 0.f || std::abs(moved + h) < 0.5f) << moved;
            EXPECT_LE(caret_row_top(w) + c.margin_rows * h, view_h + 0.5f) << "row " << i + 1;
        }
        ASSERT_EQ(w.s().line_of(w.s().cursor()), 40u);
        EXPECT_LT(w.s().scroll_offset.y, 0.f);
        for (int i = 0; i < 30; ++i) {
            const float moved = step("shift-up");
            EXPECT_TRUE(moved == 0.f || std::abs(moved - h) < 0.5f) << moved;
            EXPECT_GE(caret_row_top(w) + h, c.margin_rows * h - 0.5f) << "row " << 39 - i;
        }
        EXPECT_EQ(w.s().selected_range.start, 0u) << "the anchor stays";

        w.update([&](InputState& s, kui::Window& win, Ctx& cx) {
            s.update_scroll_offset(kui::Point{0, -100 * h}, cx);
            s.collapse_to(s.line_start(100) + 2, ScrollStep::wrapped, win, cx);
        });
        ASSERT_NEAR(caret_row_top(w), 0.f, 0.5f);
        (void)step("shift-up");
        ASSERT_EQ(w.s().line_of(w.s().cursor()), 99u);
        EXPECT_NEAR(caret_row_top(w), 0.f, 0.5f) << "the row above the view comes in";
    }
}

// A caret stepped back past the left edge of a scrolled field is kept the margin inside it, so
// what lies just before it shows.
TEST(CaretScroll, StepsBackPastTheLeftEdgeKeepTheCaretShortOfIt) {
    InputWindow w;
    w.open();
    w.window().set_rem_size(14);
    w.focus();
    for (int i = 0; i < 8; ++i)
        w.type("throttle ");
    w.draw();
    ASSERT_LT(w.s().scroll_offset.x, 0.f);
    int scrolls = 0;
    while (w.s().cursor() > 0) {
        const float before = w.s().scroll_offset.x;
        (void)w.key("left");
        w.draw();
        if (w.s().scroll_offset.x != before && w.s().scroll_offset.x < 0) {
            ++scrolls;
            EXPECT_NEAR(caret_x_in_box(w), 10, 0.5f) << "at " << w.s().cursor();
        }
    }
    EXPECT_GT(scrolls, 0);
    EXPECT_EQ(w.s().scroll_offset.x, 0.f) << "the start shows once the caret reaches it";
}

// Up and Down scroll the view only the way they move: a caret that steps up inside the bottom
// band, or down inside the top one, leaves the view where it is.
TEST(CaretScroll, AMoveUpNeverScrollsTowardsTheEndNorADownTowardsTheStart) {
    std::string text;
    for (int i = 0; i < 100; ++i)
        text += "line " + std::to_string(i) + "\n";
    InputWindow w;
    w.open([&](InputState s) { return std::move(s).code_editor("lua").default_value(text); },
           [&](kui::Entity<InputState> s) {
               return kui::into_any(
                   kui::div().key_context("Host").child(Input(std::move(s))
                                                            .style(kui::StyleRefinement()
                                                                       .w(kui::px(300))
                                                                       .h(kui::px(600))
                                                                       .line_height(kui::px(20)))));
           });
    w.focus();
    const float h = w.s().last_layout->line_height;
    const float view_h = w.s().last_layout->bounds.size.height;
    const std::size_t shown_rows = static_cast<std::size_t>(view_h / h);
    ASSERT_GE(shown_rows, 24u) << "a view tall enough for the three-row band";
    // The second last shown row, put there by a press: the view stays at the top.
    w.update([&](InputState& s, kui::Window& win, Ctx& cx) {
        s.collapse_to(s.line_start(shown_rows - 2), ScrollStep::wrapped, win, cx);
    });
    w.draw();
    ASSERT_EQ(w.s().scroll_offset.y, 0.f);
    (void)w.key("up");
    w.draw();
    EXPECT_EQ(w.s().line_of(w.s().cursor()), shown_rows - 3);
    EXPECT_EQ(w.s().scroll_offset.y, 0.f) << "up inside the bottom band";
    (void)w.key("down");
    w.draw();
    EXPECT_LT(w.s().scroll_offset.y, 0.f) << "down inside the bottom band scrolls on";

    // The view scrolled down by 40 rows, the caret on its second shown row.
    w.update([&](InputState& s, kui::Window& win, Ctx& cx) {
        s.update_scroll_offset(kui::Point{0, -40 * h}, cx);
        s.collapse_to(s.line_start(41), ScrollStep::wrapped, win, cx);
    });
    w.draw();
    const float scrolled = w.s().scroll_offset.y;
    ASSERT_NEAR(scrolled, -40 * h, 0.5f);
    (void)w.key("down");
    w.draw();
    EXPECT_EQ(w.s().scroll_offset.y, scrolled) << "down inside the top band";
    (void)w.key("up");
    w.draw();
    EXPECT_GT(w.s().scroll_offset.y, scrolled) << "up inside the top band scrolls back";
}

}  // namespace
}  // namespace orsolt::ui
