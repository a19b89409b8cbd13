// The cursor's vertical moves and the line deletions of a text area, driven by keys and actions
// through the window: Up and Down keep aiming at one x, pages move by the rows in view, and the
// line deletions join lines at a line's edge; steps across a CR LF line end and word steps.

#include "input/input_fixture.hpp"

#include "orsolt-ui/actions/kit_actions.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orsolt::ui {
namespace {

using testing::InputWindow;
using Ctx = kui::Context<InputState>;

void open_area(InputWindow& w, std::string text, ByteRange selection, std::size_t rows = 6) {
    w.open([&](InputState s) {
        s = std::move(s).multi_line(rows, rows, rows).default_value(text);
        s.selected_range = selection;
        return s;
    });
    w.focus();
}

bool dispatch(InputWindow& w, const kui::Action& action) {
    bool handled = false;
    (void)w.app.update_window(
        w.handle, [&](kui::Window& win, kui::App&) { handled = win.dispatch_action(action); });
    w.draw();
    return handled;
}

TEST(CursorMotion, UpAndDownKeepAimingAtTheXWhereTheRunBegan) {
    struct Step {
        const char* key;
        std::size_t cursor;
    };
    struct Case {
        const char* what;
        ByteRange selection;
        std::vector<Step> steps;
    };
    // Rows start at 0, 12 and 15; the first and last rows hold the same text.
    const std::string text = "speed trace\nab\nspeed trace";
    const Case cases[] = {
        {"through a short row and back to the first x", {8, 8}, {{"down", 14}, {"down", 23}}},
        {"and up again", {23, 23}, {{"up", 14}, {"up", 8}}},
        {"up on the first row stays on it", {13, 13}, {{"up", 1}, {"up", 1}, {"down", 13}}},
        {"down on the last row stays on it", {13, 13}, {{"down", 16}, {"down", 16}}},
        {"up collapses a selection onto its start first", {19, 22}, {{"up", 14}, {"up", 4}}},
        {"down collapses a selection onto its end first", {1, 4}, {{"down", 14}, {"down", 19}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InputWindow w;
        open_area(w, text, c.selection);
        for (const Step& step : c.steps) {
            EXPECT_TRUE(w.key(step.key));
            w.draw();
            EXPECT_EQ(w.s().selected_range, (ByteRange{step.cursor, step.cursor})) << step.key;
        }
    }
}

TEST(CursorMotion, PageDownAndPageUpMoveByTheRowsInView) {
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "lap " + std::to_string(10 + i) + "\n";
    InputWindow w;
    open_area(w, text, {2, 2}, 5);
    const InputLayoutSummary& l = *w.s().last_layout;
    const auto page = static_cast<std::size_t>(l.bounds.size.height / l.line_height);
    ASSERT_GE(page, 4u);
    EXPECT_TRUE(w.key("pagedown"));
    EXPECT_EQ(w.s().line_of(w.s().cursor()), page);
    EXPECT_EQ(w.s().cursor() - w.s().line_start(page), 2u) << "the column is kept";
    EXPECT_TRUE(w.key("pagedown"));
    EXPECT_EQ(w.s().line_of(w.s().cursor()), 2 * page);
    EXPECT_TRUE(w.key("pageup"));
    EXPECT_EQ(w.s().line_of(w.s().cursor()), page);
    EXPECT_EQ(w.s().cursor() - w.s().line_start(page), 2u);
    for (int i = 0; i < 20; ++i)
        (void)w.key("pagedown");
    EXPECT_EQ(w.s().line_of(w.s().cursor()), w.s().line_count() - 1) << "stops on the last row";
}

// Up and Down move between the rows drawn last: with none drawn yet the cursor stays, while a
// selection still collapses onto its end.
TEST(CursorMotion, UpAndDownBeforeAnyRowIsDrawnLeaveTheCursor) {
    InputWindow w;
    open_area(w, "abcd\nefgh\nij", {2, 2});
    // Within one update: the paint after it lays the text out again.
    w.update([](InputState& s, kui::Window& win, Ctx& cx) {
        s.last_layout.reset();
        s.on_move_down(win, cx);
        EXPECT_EQ(s.selected_range, (ByteRange{2, 2}));
        s.selected_range = {1, 3};
        s.on_move_up(win, cx);
        EXPECT_EQ(s.selected_range, (ByteRange{1, 1}));
    });
}

TEST(CursorMotion, ShiftDownSelectsAcrossTheLineBreakIntoTheNextRow) {
    InputWindow w;
    open_area(w, "abcd\nefgh\nij", {2, 2});
    EXPECT_TRUE(w.key("shift-down"));
    EXPECT_EQ(w.s().selected_range, (ByteRange{2, 6}));
}

// Selecting everything keeps the selection's direction and a double-clicked word: Shift and an
// arrow then go on from the end they went on from before, and never leave the word.
TEST(CursorMotion, SelectAllKeepsTheSelectionsDirectionAndItsWord) {
    InputWindow w;
    w.open([](InputState s) { return std::move(s).default_value("one two three"); });
    w.focus();
    w.update([](InputState& s, kui::Window&, Ctx&) { s.selected_range = {5, 5}; });
    (void)w.key("shift-left");
    ASSERT_TRUE(w.s().selection_reversed);
    EXPECT_TRUE(w.key("secondary-a"));
    EXPECT_EQ(w.s().selected_range, (ByteRange{0, 13}));
    (void)w.key("shift-right");
    EXPECT_EQ(w.s().selected_range, (ByteRange{1, 13})) << "the start moves, as before";

    kui::MouseDownEvent double_click;
    double_click.position = w.point_at(5);
    double_click.click_count = 2;
    w.press(double_click);
    ASSERT_EQ(w.s().selected_range, (ByteRange{4, 7}));
    EXPECT_TRUE(w.key("secondary-a"));
    for (int i = 0; i < 10; ++i)
        (void)w.key("shift-left");
    EXPECT_EQ(w.s().selected_range, (ByteRange{0, 7})) << "the word stays selected";
}

// A cursor move keeps the direction too: after Shift-Left, Left and select-all, Shift-Right
// still moves the start.
TEST(CursorMotion, ACursorMoveKeepsTheSelectionsDirection) {
    InputWindow w;
    w.open([](InputState s) { return std::move(s).default_value("one two three"); });
    w.focus();
    w.update([](InputState& s, kui::Window&, Ctx&) { s.selected_range = {5, 5}; });
    (void)w.key("shift-left");
    (void)w.key("left");
    ASSERT_EQ(w.s().selected_range, (ByteRange{4, 4}));
    EXPECT_TRUE(w.key("secondary-a"));
    (void)w.key("shift-right");
    EXPECT_EQ(w.s().selected_range, (ByteRange{1, 13}));
}

TEST(CursorMotion, LineDeletionsTakeTheRestOfTheLineOrJoinLinesAtItsEdge) {
    struct Case {
        const char* what;
        bool to_end;
        ByteRange selection;
        const char* expected;
        std::size_t cursor;
    };
    // Rows start at 0 and 8.
    const std::string text = "brake 1\nbrake 2";
    const Case cases[] = {
        {"the rest of the line", true, {2, 2}, "br\nbrake 2", 2},
        {"at the line's end the lines join", true, {7, 7}, "brake 1brake 2", 7},
        {"at the text's end nothing goes", true, {15, 15}, "brake 1\nbrake 2", 15},
        {"a selection goes as it stands", true, {1, 3}, "bke 1\nbrake 2", 1},
        {"back to the line's start", false, {11, 11}, "brake 1\nke 2", 8},
        {"at the line's start the lines join", false, {8, 8}, "brake 1brake 2", 7},
        {"at the text's start nothing goes", false, {0, 0}, "brake 1\nbrake 2", 0},
        {"a selection goes as it stands, backward too", false, {9, 12}, "brake 1\nbe 2", 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InputWindow w;
        open_area(w, text, c.selection);
        if (c.to_end)
            EXPECT_TRUE(dispatch(w, input::DeleteToEndOfLine{}));
        else
            EXPECT_TRUE(dispatch(w, input::DeleteToBeginningOfLine{}));
        EXPECT_EQ(w.s().text(), c.expected);
        EXPECT_EQ(w.s().cursor(), c.cursor);
    }
}

// A CR LF line end is one stop, between the CR and the LF, where End lands too; the place
// before the CR is never reached by a step.
TEST(CursorMotion, ACarriageReturnLineEndStopsBetweenItsTwoCharacters) {
    InputWindow w;
    open_area(w, "ab\r\ncd", {1, 1});
    EXPECT_TRUE(w.key("right"));
    EXPECT_EQ(w.s().cursor(), 3u);
    EXPECT_TRUE(w.key("right"));
    EXPECT_EQ(w.s().cursor(), 4u);
    EXPECT_TRUE(w.key("left"));
    EXPECT_EQ(w.s().cursor(), 3u);
    EXPECT_TRUE(w.key("left"));
    EXPECT_EQ(w.s().cursor(), 1u);
    EXPECT_TRUE(w.key("home"));
    EXPECT_TRUE(w.key("end"));
    EXPECT_EQ(w.s().cursor(), 3u);

    InputWindow leading;
    open_area(leading, "\rab", {1, 1});
    EXPECT_TRUE(leading.key("left"));
    EXPECT_EQ(leading.s().cursor(), 0u);
}

// Word steps follow the text's word boundaries: words joined inside by an apostrophe or a
// decimal point, katakana runs, flag pairs and joined pictographs are one piece each; each
// ideograph and each mark is its own piece, currency signs, operators and full-width or Indic
// punctuation among them; combining marks and format characters stay with their letter; a
// Hebrew letter keeps an apostrophe after it and a double quote between Hebrew letters, and a
// joiner binds the pictograph after it to whatever comes before; a narrow no-break space joins
// the word before it to the one after; a mark after a line break stands alone, and one after a
// run of spaces goes with the whole run.
TEST(CursorMotion, WordStepsStopAtTheTextsWordBoundaries) {
    struct Case {
        const char* what;
        std::string text;
        std::size_t from;
        std::vector<std::size_t> forward;   // the stops of ctrl-right from `from`
        std::vector<std::size_t> backward;  // the stops of ctrl-left from the text's end
    };
    const std::string flag_de = "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA";             // 8 bytes
    const std::string flag_fr = "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7";             // 8 bytes
    const std::string family = "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";  // 11 bytes
    const std::string joined_girl = "\xE2\x80\x8D\xF0\x9F\x91\xA7";             // 7 bytes
    const std::string narrow_space = "\xE2\x80\xAF";                            // 3 bytes
    const std::string smile = "\xF0\x9F\x99\x82";                               // 4 bytes
    const std::string letter_a_sign = "\xF0\x9F\x85\xB0";                       // 4 bytes
    const Case cases[] = {
        {"two words", "abc def", 3, {7}, {4, 0}},
        {"apostrophe and decimal point", "don't 3.5 a.", 0, {5, 9, 11, 12}, {11, 10, 6, 0}},
        {"ideographs stand alone", "\xE6\xBC\xA2\xE5\xAD\x97", 0, {3, 6}, {3, 0}},
        {"a letter beside an ideograph", "a\xE6\xBC\xA2", 0, {1, 4}, {1, 0}},
        {"a katakana run", "\xE3\x82\xAB\xE3\x82\xBF x", 0, {6, 8}, {7, 0}},
        {"flags pair up", flag_de + flag_fr, 0, {8, 16}, {8, 0}},
        {"a joined family is one piece", "a " + family + " b", 0, {1, 13, 15}, {14, 2, 0}},
        {"a pictograph beside a letter", "a\xF0\x9F\x9A\x97", 0, {1, 5}, {1, 0}},
        {"a combining mark stays with its letter", "e\xCC\x81t x", 0, {4, 6}, {5, 0}},
        {"a currency sign stands alone", "5\xE2\x82\xAC x", 0, {1, 4, 6}, {5, 1, 0}},
        {"a minus sign stands alone",
         "a\xE2\x88\x92"
         "b",
         0,
         {1, 4, 5},
         {4, 1, 0}},
        {"a full-width question mark",
         "ab\xEF\xBC\x9F"
         "cd",
         0,
         {2, 5, 7},
         {5, 2, 0}},
        {"an Arabic comma parts letters",
         "a\xD8\x8C"
         "b",
         0,
         {1, 3, 4},
         {3, 1, 0}},
        {"an Arabic comma joins digits",
         "1\xD8\x8C"
         "2",
         0,
         {4},
         {0}},
        {"a danda ends a word", "\xE0\xA4\x95\xE0\xA5\xA4 x", 0, {3, 6, 8}, {7, 3, 0}},
        {"a soft hyphen stays inside its word",
         "ab\xC2\xAD"
         "cd",
         0,
         {6},
         {0}},
        {"a left single quotation mark joins letters",
         "a\xE2\x80\x98"
         "b",
         0,
         {5},
         {0}},
        {"a low line joins a word and katakana", "a_\xE3\x82\xAB", 0, {5}, {0}},
        {"an apostrophe stays after a Hebrew letter", "\xD7\x90' x", 0, {3, 5}, {4, 0}},
        {"an apostrophe leaves a Latin letter", "a' x", 0, {1, 2, 4}, {3, 1, 0}},
        {"an apostrophe after a Hebrew letter parts a digit", "\xD7\x90'1", 0, {3, 4}, {3, 0}},
        {"a double quote joins Hebrew letters", "\xD7\xA6\xD7\x94\"\xD7\x9C x", 0, {7, 9}, {8, 0}},
        {"a double quote parts Latin letters", "a\"b", 0, {1, 2, 3}, {2, 1, 0}},
        {"a joiner binds a pictograph to a letter", "a" + joined_girl + " b", 0, {8, 10}, {9, 0}},
        {"a joiner binds a pictograph to a mark", "a!" + joined_girl, 0, {1, 9}, {1, 0}},
        {"a narrow no-break space joins digits", "10" + narrow_space + "000", 0, {8}, {0}},
        {"a narrow no-break space ends the word before it",
         "mot" + narrow_space + " x",
         0,
         {6, 8},
         {7, 0}},
        {"a narrow no-break space alone is a blank", "a " + narrow_space + " b", 1, {7}, {6, 0}},
        {"a mark after a line feed stands alone", "x\n\xCC\x81", 0, {1, 4}, {2, 0}},
        {"a mark after two spaces goes with both",
         "a  \xCC\x81"
         "b",
         0,
         {1, 5, 6},
         {5, 1, 0}},
        {"a joiner binds a pictograph that is also a letter",
         smile + "\xE2\x80\x8D" + letter_a_sign + "b x",
         0,
         {12, 14},
         {13, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InputWindow w;
        open_area(w, c.text, {c.from, c.from});
        for (std::size_t stop : c.forward) {
            (void)w.key("ctrl-right");
            EXPECT_EQ(w.s().cursor(), stop);
        }
        w.update([&](InputState& s, kui::Window& win, Ctx& cx) {
            s.collapse_to(s.text().size(), ScrollStep::wrapped, win, cx);
        });
        for (std::size_t stop : c.backward) {
            (void)w.key("ctrl-left");
            EXPECT_EQ(w.s().cursor(), stop);
        }
    }
}

}  // namespace
}  // namespace orsolt::ui
