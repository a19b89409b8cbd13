// Indentation by keys in a code editor and a text area: tab, shift-tab, secondary-] and
// secondary-[ at the cursor and over selected lines, with spaces or hard tabs, and what the
// other inputs do.

#include "input/input_fixture.hpp"

#include <gtest/gtest.h>

namespace orsolt::ui {
namespace {

using testing::InputWindow;

// One row of the key table: text and selection before the keystroke, then both after it. Ranges
// are byte offsets into the whole text with the end excluded, and a line end counts as one byte,
// so in "one\ntwo" offset 4 is the start of "two".
struct IndentCase {
    const char* name;
    const char* text;
    ByteRange selection;
    bool hard_tabs;
    const char* keystroke;
    const char* expected_text;
    ByteRange expected_selection;
};

TEST(InputIndent, KeysIndentAndOutdentTheCursorOrTheSelectedLines) {
    // The rows without hard tabs rest on a unit of two spaces. A bare cursor moves with its text:
    // {3, 3} becomes {5, 5} under secondary-]. A selection's start goes no further than the line
    // start: {5, 6} in "one\ntwo" becomes {4, 8}. In "a\nb\nc" the end 4 is the start of "c", so
    // that line is indented too and the end lands after its new spaces, 4 + 3 * 2 = 10.
    const IndentCase cases[] = {
        {"tab inserts a unit at the cursor", "ab", {1, 1}, false, "tab", "a  b", {3, 3}},
        {"tab with hard tabs inserts one tab", "ab", {1, 1}, true, "tab", "a\tb", {2, 2}},
        {"tab over a selection in one line indents the line",
         "one\ntwo",
         {5, 6},
         false,
         "tab",
         "one\n  two",
         {4, 8}},
        {"two whole lines and their line end indent the third line too",
         "a\nb\nc",
         {0, 4},
         false,
         "tab",
         "  a\n  b\n  c",
         {0, 10}},
        {"secondary-] indents the cursor's line",
         "x\nyz",
         {3, 3},
         false,
         "secondary-]",
         "x\n  yz",
         {5, 5}},
        {"shift-tab leaves a line indented less than a unit",
         " a",
         {2, 2},
         false,
         "shift-tab",
         " a",
         {2, 2}},
        {"shift-tab removes one unit and keeps the cursor on its line",
         "a\n    b",
         {2, 2},
         false,
         "shift-tab",
         "a\n  b",
         {2, 2}},
        {"shift-tab inside the first line's indent",
         "  a",
         {1, 1},
         false,
         "shift-tab",
         "a",
         {0, 0}},
        {"secondary-[ outdents every selected line",
         "  a\nb\n  c",
         {0, 9},
         false,
         "secondary-[",
         "a\nb\nc",
         {0, 5}},
        {"a tab is not taken for spaces", "\ta", {1, 1}, false, "shift-tab", "\ta", {1, 1}},
        {"an empty text takes a unit", "", {0, 0}, false, "tab", "  ", {2, 2}},
        {"an empty text has nothing to outdent", "", {0, 0}, false, "secondary-[", "", {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InputWindow w;
        w.open([&](InputState s) {
            s = std::move(s).code_editor("lua").default_value(c.text);
            // The flag and the selection are written straight to the fields after the builder
            // calls, so neither call can replace them, and the selection refers to the text
            // already set.
            s.mode.tab_size.hard_tabs = c.hard_tabs;
            s.selected_range = c.selection;
            return s;
        });
        w.focus();
        // Expected true also in the rows that leave the text as it was, such as shift-tab on " a".
        EXPECT_TRUE(w.key(c.keystroke));
        EXPECT_EQ(w.s().text(), c.expected_text);
        EXPECT_EQ(w.s().selected_range, c.expected_selection);
    }
}

// The caret stays on the line it outdents, so a second shift-tab outdents the same line again,
// never the indented line above it.
TEST(InputIndent, ShiftTabAgainOutdentsTheSameLineAgain) {
    InputWindow w;
    w.open([](InputState s) {
        s = std::move(s).code_editor("lua").default_value("  a\n    b");
        // The second line starts at byte 4, so the cursor stands one space into its indent. Taking
        // off two bytes would give 3, the end of the first line; the expected 4 is the start of
        // the cursor's own line.
        s.selected_range = {5, 5};
        return s;
    });
    w.focus();
    EXPECT_TRUE(w.key("shift-tab"));
    EXPECT_EQ(w.s().text(), "  a\n  b");
    EXPECT_EQ(w.s().selected_range, (ByteRange{4, 4}));
    EXPECT_TRUE(w.key("shift-tab"));
    EXPECT_EQ(w.s().text(), "  a\nb");
    EXPECT_EQ(w.s().selected_range, (ByteRange{4, 4}));
}

// A text area that does not grow with its text indents and outdents as a code editor does.
TEST(InputIndent, ATextAreaOfFixedRowsIndentsAsACodeEditorDoes) {
    InputWindow w;
    w.open([](InputState s) {
        s = std::move(s).default_value("one\ntwo");
        // The mode's fields are set directly to get a fixed number of rows; the growing field of
        // the next test comes from multi_line(3, 3, 6) instead.
        s.mode.multi_line = true;
        s.mode.rows = 4;
        s.selected_range = {5, 5};
        return s;
    });
    w.focus();
    // The cursor is after the "t", so tab puts its two spaces inside the word. They are not an
    // indent, which is why secondary-[ then finds nothing to remove, while secondary-] adds a unit
    // at the line start that shift-tab can take off again.
    EXPECT_TRUE(w.key("tab"));
    EXPECT_EQ(w.s().text(), "one\nt  wo");
    EXPECT_TRUE(w.key("secondary-["));
    EXPECT_EQ(w.s().text(), "one\nt  wo") << "the line does not start with a unit";
    EXPECT_TRUE(w.key("secondary-]"));
    EXPECT_EQ(w.s().text(), "one\n  t  wo");
    EXPECT_TRUE(w.key("shift-tab"));
    EXPECT_EQ(w.s().text(), "one\nt  wo");
    // All four keystrokes stop at the input, including the secondary-[ that changed nothing.
    EXPECT_EQ(w.keys_past_input, 0);
}

// A single-line input and a growing notes field leave the indent keys to the views around
// them, where tab moves the focus on.
TEST(InputIndent, ASingleLineAndAGrowingFieldLeaveTheIndentKeysToTheWindow) {
    struct Case {
        const char* name;
        InputWindow::Shape shape;
    };
    const Case cases[] = {
        {"single line", [](InputState s) { return std::move(s).default_value("ab"); }},
        {"growing notes",
         [](InputState s) { return std::move(s).multi_line(3, 3, 6).default_value("a\nb"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InputWindow w;
        w.open(c.shape);
        w.focus();
        const std::string before = w.s().text();
        for (const char* keystroke : {"tab", "shift-tab", "secondary-]", "secondary-["}) {
            // The host's counter must rise by exactly one, so a key that is swallowed fails here
            // and so does one that is reported twice.
            EXPECT_TRUE(w.passes_on(keystroke)) << keystroke;
            EXPECT_EQ(w.s().text(), before) << keystroke;
        }
    }
}

TEST(InputIndent, AnIndentUndoesAsOneStep) {
    InputWindow w;
    w.open([](InputState s) { return std::move(s).code_editor("lua").default_value("a\nb"); });
    w.focus();
    w.update([](InputState& s, kui::Window&, kui::Context<InputState>&) {
        // The range touches both lines, so one tab changes the text in two places. A single
        // secondary-z has to take back both; two separate undo steps would leave one line
        // indented.
        s.selected_range = {0, 3};
    });
    EXPECT_TRUE(w.key("tab"));
    EXPECT_EQ(w.s().text(), "  a\n  b");
    EXPECT_TRUE(w.key("secondary-z"));
    EXPECT_EQ(w.s().text(), "a\nb");
}

TEST(IndentText, OneLevelIsATabOrARunOfSpaces) {
    // The extra parentheses are needed: the preprocessor splits macro arguments at commas inside
    // braces, but not at commas inside parentheses.
    EXPECT_EQ((TabSize{.size = 4, .hard_tabs = false}.indent_unit()), "    ");
    EXPECT_EQ((TabSize{.size = 4, .hard_tabs = true}.indent_unit()), "\t");
    // A size of zero gives an empty unit, with no fallback to a tab or a single space.
    EXPECT_EQ((TabSize{.size = 0, .hard_tabs = false}.indent_unit()), "");
}

}  // namespace
}  // namespace orsolt::ui
