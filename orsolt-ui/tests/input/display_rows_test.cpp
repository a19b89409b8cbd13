// What an input shows as its rows: long lines of a wrapping text area broken into several rows,
// folded lines left out, and the caret and vertical motion following the rows on screen.

#include "input/input_fixture.hpp"

#include "orsolt-ui/highlighter/code_highlighting.hpp"
#include "orsolt-ui/highlighter/syntax_highlighter.hpp"
#include "orsolt-ui/theme/theme.hpp"
#include "orsolt-ui/theme/theme_entries.hpp"

#include "ui-framework/scene.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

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

TEST(DisplayRows, ACodeEditorWrapsItsLongLinesAndLeavesShortOnesWhole) {
    InputWindow w;
    // A line far wider than the field between two short ones. The editor scrolls no rows past
    // its last, so its text fits and no scrollbar lies over the text's right edge.
    w.open(
        [](InputState s) {
            s = std::move(s).code_editor("lua").default_value("x = 1\n" + long_line + "\ny = 2");
            s.scroll_beyond_rows = 0;
            return s;
        },
        [](kui::Entity<InputState> state) {
            return kui::into_any(
                kui::div()
                    .key_context("Host")
                    .p(kui::px(10))
                    .child(Input(std::move(state))
                               .style(kui::StyleRefinement().w(kui::px(300)).h(kui::px(170)))));
        });
    w.focus();
    const InputState& s = w.s();
    ASSERT_TRUE(s.mode.soft_wrap);
    EXPECT_EQ(s.wrapper.rows_of(0).size(), 1u);
    EXPECT_GT(s.wrapper.rows_of(1).size(), 1u) << "the long line takes several rows";
    EXPECT_EQ(s.wrapper.rows_of(2).size(), 1u);
    for (const LaidOutLine& l : s.last_layout->lines)
        EXPECT_LE(l.shape.width(), s.last_layout->bounds.size.width + 1);

    // A press past the end of a wrapped row puts the caret before the row's trailing space, on
    // that row; past the end of the line's last row, at the line's end.
    const InputLayoutSummary l = *s.last_layout;
    ASSERT_GT(l.lines.size(), 3u);
    const kui::Pixels far_right = l.bounds.origin.x + l.bounds.size.width - 2;
    const kui::Pixels row_1_y = l.text_origin.y + l.line_height * 1.5f;
    const std::size_t next_row_start = l.lines[2].start;
    w.press({.button = kui::MouseButton::left,
             .position = {far_right, row_1_y},
             .modifiers = {},
             .click_count = 1});
    EXPECT_EQ(w.s().cursor(), next_row_start - 1);
    std::size_t last_row = 1;
    while (!w.s().last_layout->lines[last_row].last_row)
        ++last_row;
    const kui::Pixels last_y =
        l.text_origin.y + l.line_height * (static_cast<float>(last_row) + 0.5f);
    w.press({.button = kui::MouseButton::left,
             .position = {far_right, last_y},
             .modifiers = {},
             .click_count = 1});
    EXPECT_EQ(w.s().cursor(), 6 + long_line.size());
}

TEST(DisplayRows, HomeAndEndInAWrappingCodeEditorStopAtTheWrappedRowFirst) {
    InputWindow w;
    w.open([](InputState s) { return std::move(s).code_editor("lua").default_value(long_line); },
           [](kui::Entity<InputState> state) {
               return kui::into_any(
                   kui::div()
                       .key_context("Host")
                       .p(kui::px(10))
                       .child(Input(std::move(state))
                                  .style(kui::StyleRefinement().w(kui::px(300)).h(kui::px(170)))));
           });
    w.focus();
    ASSERT_GT(w.s().wrapper.rows_of(0).size(), 2u);
    const ByteRange second = w.s().wrapper.row(1);
    w.update([&](InputState& st, kui::Window& win, kui::Context<InputState>& c) {
        st.collapse_to(second.start + 2, ScrollStep::backward, win, c);
    });
    w.key("end");
    EXPECT_EQ(w.s().cursor(), second.end) << "the end of the wrapped row";
    EXPECT_EQ(w.s().display_row_of_offset(w.s().cursor()), 2u) << "the offset starts row 2...";
    EXPECT_TRUE(w.s().at_line_end) << "...but the caret stays at the end of row 1";
    w.key("end");
    EXPECT_EQ(w.s().cursor(), long_line.size()) << "a second End goes to the line's end";
    w.key("home");
    EXPECT_EQ(w.s().cursor(), w.s().wrapper.row(w.s().wrapper.row_count() - 1).start);
    w.key("home");
    EXPECT_EQ(w.s().cursor(), 0u) << "a second Home goes to the line's start";
}

// Shift-Up in a wrapping code editor selects from the wrapped row's start back across its edge,
// not from the start of the whole line.
TEST(DisplayRows, ShiftUpInAWrappingCodeEditorSelectsIntoTheWrappedRowAbove) {
    InputWindow w;
    w.open([](InputState s) { return std::move(s).code_editor("lua").default_value(long_line); },
           [](kui::Entity<InputState> state) {
               return kui::into_any(
                   kui::div()
                       .key_context("Host")
                       .p(kui::px(10))
                       .child(Input(std::move(state))
                                  .style(kui::StyleRefinement().w(kui::px(300)).h(kui::px(170)))));
           });
    w.focus();
    ASSERT_GT(w.s().wrapper.rows_of(0).size(), 2u);
    const ByteRange second = w.s().wrapper.row(1);
    w.update([&](InputState& st, kui::Window& win, kui::Context<InputState>& c) {
        st.collapse_to(second.start + 2, ScrollStep::backward, win, c);
    });
    w.key("shift-up");
    EXPECT_EQ(w.s().selected_range, (ByteRange{second.start - 2, second.start + 2}));
}

TEST(DisplayRows, UpAndDownFromTheEndOfAWrappedRowMoveFromThatRow) {
    InputWindow w;
    w.open([](InputState s) { return std::move(s).code_editor("lua").default_value(long_line); },
           [](kui::Entity<InputState> state) {
               return kui::into_any(
                   kui::div()
                       .key_context("Host")
                       .p(kui::px(10))
                       .child(Input(std::move(state))
                                  .style(kui::StyleRefinement().w(kui::px(300)).h(kui::px(170)))));
           });
    w.focus();
    ASSERT_GT(w.s().wrapper.rows_of(0).size(), 3u);
    const ByteRange second = w.s().wrapper.row(1);
    const ByteRange third = w.s().wrapper.row(2);
    w.update([&](InputState& st, kui::Window& win, kui::Context<InputState>& c) {
        st.collapse_to(second.start + 2, ScrollStep::backward, win, c);
    });
    w.key("end");
    ASSERT_TRUE(w.s().at_line_end);
    // The caret shows at the end of row 1: Down goes to row 2 at that column, not to row 3.
    // Where a vertical move at `column` lands on `row`, and whether it is drawn at its end.
    const auto landing = [](ByteRange row, std::size_t column) {
        const std::size_t at = std::min(row.start + column, row.end);
        return std::pair{at, at == row.end};
    };
    w.key("down");
    const auto [below, below_at_end] = landing(third, second.length());
    EXPECT_EQ(w.s().cursor(), below);
    EXPECT_EQ(w.s().at_line_end, below_at_end) << "an end of row 2 is drawn on row 2";
    w.key("up");
    const auto [back, back_at_end] = landing(second, below - third.start);
    EXPECT_EQ(w.s().cursor(), back);
    EXPECT_EQ(w.s().at_line_end, back_at_end);
    EXPECT_EQ(w.s().display_row_of_offset(w.s().cursor()) - (back_at_end ? 1 : 0), 1u)
        << "back on row 1";
}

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

// An area made with at least 3 and at most 6 rows is as tall as the rows its text takes,
// within those limits, at the width it is drawn at.
TEST(DisplayRows, AnAutoGrowingAreaIsAsTallAsItsRowsWithinItsLimits) {
    InputWindow w;
    auto width = std::make_shared<float>(300.f);
    w.open(
        [](InputState s) { return std::move(s).multi_line(3, 3, 6); },
        [width](kui::Entity<InputState> s) {
            return kui::into_any(
                kui::div()
                    .key_context("Host")
                    .p(kui::px(10))
                    .child(Input(std::move(s)).style(kui::StyleRefinement().w(kui::px(*width)))));
        });
    auto shown_rows = [&] {
        // A height the new rows ask for is drawn in the next frame, as the program draws it.
        w.draw();
        w.draw();
        const InputLayoutSummary& l = *w.s().last_layout;
        return static_cast<int>(std::lround(l.bounds.size.height / l.line_height));
    };
    EXPECT_EQ(shown_rows(), 3) << "empty, it keeps its least rows";
    w.focus();
    w.type("a\nb\nc\nd");
    EXPECT_EQ(shown_rows(), 4);
    w.type("\ne\nf\ng\nh");
    EXPECT_EQ(shown_rows(), 6) << "eight lines, at most six rows";
    w.key("ctrl-a");
    w.type("short\n" + long_line);
    const std::size_t wrapped = w.s().wrapper.row_count();
    ASSERT_GT(wrapped, 2u);
    EXPECT_EQ(shown_rows(), static_cast<int>(std::min<std::size_t>(wrapped, 6)));
    // Narrower, the long line breaks into more rows, up to the most.
    *width = 120.f;
    w.window().refresh();
    const int narrow_rows = shown_rows();
    EXPECT_GT(w.s().wrapper.row_count(), wrapped);
    EXPECT_EQ(narrow_rows, static_cast<int>(std::min<std::size_t>(w.s().wrapper.row_count(), 6)));
    w.key("ctrl-a");
    w.key("backspace");
    EXPECT_EQ(shown_rows(), 3);
}

// The owner's height is the area's when it is more than its rows: the text fills it.
TEST(DisplayRows, AnAreaFillsTheHeightItsOwnerGives) {
    InputWindow w;
    w.open([](InputState s) { return std::move(s).multi_line(3, 3, 6).default_value("a\nb"); },
           [](kui::Entity<InputState> s) {
               return kui::into_any(kui::div()
                                        .p(kui::px(10))
                                        .child(Input(std::move(s))
                                                   .style(kui::StyleRefinement().w(kui::px(300)))
                                                   .height(kui::px(160))));
           });
    w.draw();
    const InputLayoutSummary& l = *w.s().last_layout;
    EXPECT_GT(l.bounds.size.height, 150.f) << "not the three rows of " << l.line_height << " px";
    EXPECT_LE(l.bounds.size.height, 160.f);
}

// An owner lower than an area's rows holds an area that does not grow with its text at its own
// height (the area is never lower than one line), while one that grows keeps the rows its text
// takes.
TEST(DisplayRows, OnlyAnAreaThatGrowsWithItsTextIsNeverLowerThanItsRows) {
    struct Case {
        const char* what;
        InputWindow::Shape shape;
        bool keeps_its_rows;
    };
    const Case cases[] = {
        {"an area of four rows",
         [](InputState s) { return std::move(s).multi_line(4, 1, 1).default_value("a\nb\nc\nd"); },
         false},
        {"an area that grows from four to six rows",
         [](InputState s) { return std::move(s).multi_line(4, 4, 6).default_value("a\nb\nc\nd"); },
         true},
    };
    for (const Case& c : cases) {
        InputWindow w;
        w.open(c.shape, [](kui::Entity<InputState> s) {
            return kui::into_any(kui::div()
                                     .p(kui::px(10))
                                     .child(Input(std::move(s))
                                                .style(kui::StyleRefinement().w(kui::px(300)))
                                                .height(kui::px(40))));
        });
        w.draw();
        w.draw();
        const InputLayoutSummary& l = *w.s().last_layout;
        EXPECT_GE(l.bounds.size.height, l.line_height) << c.what;
        EXPECT_EQ(l.bounds.size.height >= 4 * l.line_height, c.keeps_its_rows)
            << c.what << ": " << l.bounds.size.height << " px, rows of " << l.line_height << " px";
    }
}

// An area of one row that may grow to five is an input of several lines: Enter breaks its line,
// and it grows with the new row.
TEST(DisplayRows, AnAreaOfOneRowThatMayGrowIsAnInputOfSeveralLines) {
    InputWindow w;
    w.open([](InputState s) { return std::move(s).multi_line(1, 1, 5).default_value("a"); });
    EXPECT_TRUE(w.s().is_multi_line());
    w.focus();
    w.key("end");
    EXPECT_FALSE(w.passes_on("enter"));
    w.type("b");
    EXPECT_EQ(w.s().text(), "a\nb");
    w.draw();
    const InputLayoutSummary& l = *w.s().last_layout;
    EXPECT_EQ(std::lround(l.bounds.size.height / l.line_height), 2);
}

// An empty area shows each line of its placeholder on a row of its own; a field shows its
// placeholder on its one row.
TEST(DisplayRows, APlaceholderOfSeveralLinesTakesARowForEach) {
    struct Case {
        const char* name;
        InputWindow::Shape shape;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {"an area",
         [](InputState s) { return std::move(s).multi_line(3, 3, 6).placeholder("Lap\nnotes"); },
         {"Lap", "notes"}},
        {"a field",
         [](InputState s) { return std::move(s).placeholder("Lap notes"); },
         {"Lap notes"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InputWindow w;
        w.open(c.shape);
        std::vector<std::string> shown;
        for (const LaidOutLine& line : w.s().last_layout->lines)
            shown.push_back(line.shape.text());
        EXPECT_EQ(shown, c.rows);
    }
}

// A selection over three rows of one wrapped line fills the first two to the line's widest row,
// so its right edge runs straight down, and ends the last at the selection's end.
TEST(DisplayRows, ASelectionOverWrappedRowsRunsToTheLinesWidestRow) {
    InputWindow w;
    w.open([](InputState s) {
        InputState area = std::move(s).multi_line(8, 1, 8).default_value(
            "a bb ccc dddd eeeee ffffff ggggggg hhhhhhhh iiiiiiiii jjjjjjjjjj kkkkkkkkkkk "
            "llllllllllll mm nnn oooo ppppp qqqqqq rrrrrrr ssssssss ttttttttt uuuuuuuuuu");
        area.mode.soft_wrap = true;
        return area;
    });
    w.focus();
    const auto& lines = w.s().last_layout->lines;
    ASSERT_GE(lines.size(), 3u);
    ASSERT_NE(lines[0].shape.width(), lines[1].shape.width()) << "rows of different widths";
    kui::Pixels widest = 0;
    for (const LaidOutLine& line : lines)
        widest = std::max(widest, line.shape.width());
    const std::size_t end = lines[2].start + 2;
    w.update([&](InputState& s, kui::Window&, kui::Context<InputState>&) {
        s.selected_range = {1, end};
    });
    const InputLayoutSummary& l = *w.s().last_layout;
    const kui::Hsla selection = Theme::global(w.app).colors.values[theme_entry::selection];
    std::vector<kui::Point> outline;
    for (const kui::PathPrimitive* path : w.window().scene().all<kui::PathPrimitive>())
        if (path->color == selection && !path->stroke)
            for (const kui::PathCommand& c : path->path.commands())
                outline.push_back(c.p);
    // Down the right edges: each row's top-right, bottom-right and bottom-left corners.
    ASSERT_GE(outline.size(), 9u);
    EXPECT_FLOAT_EQ(outline[0].x, l.text_origin.x + widest) << "the first row";
    EXPECT_FLOAT_EQ(outline[3].x, l.text_origin.x + widest) << "the middle row";
    EXPECT_FLOAT_EQ(outline[6].x, l.text_origin.x + lines[2].shape.x_for_index(2))
        << "the last row ends where the selection does";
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
    // Right from the end of 'a {' and left from the start of '}' step over the hidden lines.
    w.key("end");
    ASSERT_EQ(w.s().cursor(), 3u);
    w.key("right");
    EXPECT_EQ(w.s().cursor(), 12u) << "to the start of the fold's last line";
    w.key("left");
    EXPECT_EQ(w.s().cursor(), 3u) << "back to the end of its first line";

    // An edit below the fold keeps it; unfolding shows every line again.
    w.key("ctrl-end");
    w.type("!");
    EXPECT_EQ(w.s().display_row_count(), 3u);
    w.update([](InputState& s, kui::Window&, kui::Context<InputState>& c) { s.toggle_fold(0, c); });
    EXPECT_EQ(w.s().display_row_count(), 5u);
    EXPECT_EQ(w.s().last_layout->lines.size(), 5u);
}

TEST(DisplayRows, APressOnAFoldMarkerFoldsItsLineAndLeavesTheCaret) {
    InputWindow w;
    w.open(
        [](InputState s) {
            return std::move(s).code_editor("lua").default_value(
                "local function f()\n  return 1\nend\nprint(f())");
        },
        [](kui::Entity<InputState> s) {
            return kui::into_any(
                kui::div()
                    .p(kui::px(10))
                    .child(Input(std::move(s))
                               .style(kui::StyleRefinement().w(kui::px(300)).h(kui::px(120)))));
        });
    w.focus();
    ASSERT_FALSE(w.s().folds.foldable().empty()) << "the function can fold";
    w.update([](InputState& s, kui::Window& win, kui::Context<InputState>& c) {
        s.collapse_to(s.text_len(), ScrollStep::forward, win, c);
    });
    const std::size_t caret = w.s().cursor();
    const InputLayoutSummary& l = *w.s().last_layout;
    // The marker shows while the pointer is over the gutter, in its fold column on the
    // function's line.
    w.t.simulate_mouse_move(w.handle, {l.bounds.origin.x + 2, l.text_origin.y + 2});
    w.draw();
    std::optional<kui::Point> found;
    for (const kui::SvgPrimitive* svg : w.window().scene().all<kui::SvgPrimitive>())
        if (svg->path.view() == "icons/figma-chevron-down.svg")
            found = svg->bounds.center();
    ASSERT_TRUE(found);
    const kui::Point marker = *found;
    EXPECT_NEAR(marker.y, l.text_origin.y + l.line_height / 2, 0.5f);
    w.press(kui::MouseDownEvent{
        .button = kui::MouseButton::left, .position = marker, .modifiers = {}, .click_count = 1});
    EXPECT_EQ(w.s().display_row_count(), 3u) << "the body line is hidden";
    EXPECT_EQ(w.s().cursor(), caret);
    w.press(kui::MouseDownEvent{
        .button = kui::MouseButton::left, .position = marker, .modifiers = {}, .click_count = 1});
    EXPECT_EQ(w.s().display_row_count(), 4u) << "a second press unfolds";
}

// Two functions folded in a script too long to reparse within an edit's budget; a block comment
// opened above the second, outside both folds, takes that function out of the tree once the
// background parse ends. Its fold opens and its body line shows again, whether or not a frame
// was drawn while the parse ran; the first fold stays.
TEST(DisplayRows, AFoldTheBackgroundParseNoLongerFindsShowsItsLinesAgain) {
    std::string script =
        "local function a()\n  return 1\nend\n\nlocal function b()\n  return 2\nend\n--]]\n";
    for (int i = 0; script.size() <= bounded_reparse_bytes; ++i)
        script += "local v" + std::to_string(i) + " = " + std::to_string(i) + "\n";
    const std::size_t comment_line = script.find("\n\n") + 1;
    for (const bool drawn_meanwhile : {true, false}) {
        SCOPED_TRACE(drawn_meanwhile ? "drawn while parsing" : "not drawn while parsing");
        InputWindow w;
        w.open([&](InputState s) { return std::move(s).code_editor("lua").default_value(script); });
        w.t.run_until_parked();
        w.draw();
        w.focus();
        std::vector<std::uint64_t> starts;
        for (const FoldRange& r : w.s().folds.foldable())
            starts.push_back(r.start_line);
        ASSERT_EQ(starts, (std::vector<std::uint64_t>{0, 4})) << "both functions can fold";
        w.update([](InputState& s, kui::Window&, kui::Context<InputState>& c) {
            s.toggle_fold(0, c);
            s.toggle_fold(4, c);
        });
        const std::size_t rows = w.s().wrapper.row_count();
        ASSERT_EQ(w.s().display_row_count(), rows - 2);

        w.update([&](InputState& s, kui::Window& win, kui::Context<InputState>& c) {
            s.collapse_to(comment_line, ScrollStep::wrapped, win, c);
        });
        (void)w.app.update_window(w.handle, [](kui::Window& win, kui::App& a) {
            win.input_handler()->replace_text_in_range(std::nullopt, "--[[", win, a);
        });
        ASSERT_FALSE(w.s().highlighting->highlighter().parse_complete())
            << "the edit is left to the background";
        if (drawn_meanwhile)
            w.draw();
        w.t.run_until_parked();
        w.draw();

        ASSERT_EQ(w.s().folds.folded().size(), 1U);
        EXPECT_EQ(w.s().folds.folded().front().start_line, 0U);
        EXPECT_EQ(w.s().display_row_count(), rows - 1) << "only the first body line is hidden";
        const std::size_t second_body = script.find("  return 2") + 4;
        EXPECT_EQ(w.s().wrapped_row_of_display(w.s().display_row_of_offset(second_body)), 5U);
    }
}

}  // namespace
}  // namespace orsolt::ui
