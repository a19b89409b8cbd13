// Editing steps of the kit text input: selection, deletion, undo groups, masks, focus loss and
// the scroll clamp, run on an input in a window.

#include "input/input_fixture.hpp"

#include "orsolt-ui/actions/kit_actions.hpp"
#include "orsolt-ui/input/utf_text.hpp"

#include "support/syntax_tree_text.hpp"
#include "ui-framework/key_binding.hpp"
#include "ui-framework/subscription.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace orsolt::ui {
namespace {

using testing::InputWindow;
using Ctx = kui::Context<InputState>;

// One row of the table: the input's text and selection, the step run on it, and the text and
// selection that must result. All offsets are bytes.
struct StepCase {
    const char* name;
    const char* text;
    ByteRange selection;
    // When true, the start of the selection is the end that moves: select right turns {0, 7} into
    // {1, 7}.
    bool reversed;
    // Copied into selected_word_range. With a value the selection may shrink towards that word but
    // must go on holding it.
    std::optional<ByteRange> word_anchor;
    bool multi_line;
    std::function<void(InputState&, kui::Window&, Ctx&)> step;
    const char* expected_text;
    ByteRange expected_selection;
};

TEST(InputEditing, SelectionAndDeletionStepsFollowTheirRules) {
    // The handlers are called directly and not through key presses, so these cases need neither
    // focus nor a key binding.
    auto select_right = [](InputState& s, kui::Window& w, Ctx& c) { s.on_select_right(w, c); };
    auto select_up = [](InputState& s, kui::Window& w, Ctx& c) { s.on_select_up(w, c); };
    auto del = [](InputState& s, kui::Window& w, Ctx& c) { s.on_delete(w, c); };
    auto backspace = [](InputState& s, kui::Window& w, Ctx& c) { s.on_backspace(w, c); };
    auto word_back = [](InputState& s, kui::Window& w, Ctx& c) {
        s.on_delete_to_previous_word_start(w, c);
    };
    // Select up does not keep the column: from byte 5, the second character of its row, it goes to
    // byte 2, before the last character of the row above. In "ab\r\ncd" the CR is byte 2 and the
    // LF byte 3, so backspace from 4 takes the LF alone and stops at 3. Deleting to the word start
    // from 9 in "one two  " takes the blanks and the word together, back to 4.
    const StepCase cases[] = {
        {"select right at the end", "abc", {3, 3}, false, {}, false, select_right, "abc", {3, 3}},
        {"select right over a two-byte character",
         "a\xC3\xA9z",
         {1, 1},
         false,
         {},
         false,
         select_right,
         "a\xC3\xA9z",
         {1, 3}},
        {"shrinking keeps the double-clicked word",
         "one two",
         {0, 7},
         true,
         ByteRange{4, 7},
         false,
         select_right,
         "one two",
         {1, 7}},
        {"select up on the first line reaches 0",
         "abc\ndef",
         {2, 2},
         false,
         {},
         true,
         select_up,
         "abc\ndef",
         {0, 2}},
        {"select up from the second line",
         "abc\ndef",
         {5, 5},
         false,
         {},
         true,
         select_up,
         "abc\ndef",
         {2, 5}},
        {"select up ignored by a single line",
         "abc",
         {2, 2},
         false,
         {},
         false,
         select_up,
         "abc",
         {2, 2}},
        {"backspace after CR LF goes back to the row's end, between the two",
         "ab\r\ncd",
         {4, 4},
         false,
         {},
         true,
         backspace,
         "ab\rcd",
         {3, 3}},
        {"backspace over a two-byte character",
         "a\xC3\xA9",
         {3, 3},
         false,
         {},
         false,
         backspace,
         "a",
         {1, 1}},
        {"delete with a selection removes exactly it",
         "abcdef",
         {1, 4},
         false,
         {},
         false,
         del,
         "aef",
         {1, 1}},
        {"delete at the end does nothing", "abc", {3, 3}, false, {}, false, del, "abc", {3, 3}},
        {"delete at the row's end takes the LF",
         "ab\r\ncd",
         {3, 3},
         false,
         {},
         true,
         del,
         "ab\rcd",
         {3, 3}},
        {"delete to the previous word start",
         "one two  ",
         {9, 9},
         false,
         {},
         false,
         word_back,
         "one ",
         {4, 4}},
        {"delete to word start with a selection",
         "one two",
         {1, 2},
         false,
         {},
         false,
         word_back,
         "oe two",
         {1, 1}},
    };
    for (const StepCase& c : cases) {
        InputWindow w;
        w.open([&](InputState s) {
            s = std::move(s).default_value(c.text);
            if (c.multi_line)
                s = std::move(s).multi_line(3, 3, 6);
            // The selection fields are written last, after default_value and multi_line, so that
            // neither can change what the case asks for.
            s.selected_range = c.selection;
            s.selection_reversed = c.reversed;
            s.selected_word_range = c.word_anchor;
            return s;
        });
        w.update(c.step);
        EXPECT_EQ(w.s().text(), c.expected_text) << c.name;
        EXPECT_EQ(w.s().selected_range, c.expected_selection) << c.name;
    }
}

TEST(InputEditing, TypingQuicklyUndoesAsOneGroupAndAPauseSplitsGroups) {
    InputWindow w;
    w.open();
    w.focus();
    // The letters come 500 ms apart, so the last is typed two seconds after the first. One undo
    // still takes all five: what counts is the gap between neighbouring edits, not the length of
    // the whole group.
    for (const char* c : {"h", "e", "l", "l", "o"}) {
        w.type(c);
        w.t.advance_clock(std::chrono::milliseconds(500));
    }
    // Together with the wait after the last letter this makes a gap of two seconds, enough to
    // begin a new group.
    w.t.advance_clock(std::chrono::milliseconds(1500));
    w.type(" you");
    EXPECT_EQ(w.s().text(), "hello you");
    EXPECT_TRUE(w.key("ctrl-z"));
    EXPECT_EQ(w.s().text(), "hello");
    w.key("ctrl-z");
    EXPECT_EQ(w.s().text(), "");
    // The undone edits are not recorded again: redo brings back both groups in order.
    EXPECT_EQ(w.s().history.undos.size(), 0u);
    // Redo answers to two keys, ctrl-shift-z here and ctrl-y below, and each press brings back one
    // group.
    w.key("ctrl-shift-z");
    EXPECT_EQ(w.s().text(), "hello");
    w.key("ctrl-y");
    EXPECT_EQ(w.s().text(), "hello you");
    // Redo leaves the cursor after the text it put back, here at the end of the nine bytes.
    EXPECT_EQ(w.s().selected_range, (ByteRange{9, 9}));
}

// Undo does not move the time of the last change, so a letter typed just after two undos joins
// the version of the undone one; it is still redone on its own.
TEST(InputEditing, ALetterTypedAfterUndoingIsRedoneAlone) {
    InputWindow w;
    w.open();
    w.focus();
    w.type("a");
    w.t.advance_clock(std::chrono::milliseconds(1500));
    w.type("b");
    w.key("ctrl-z");
    w.key("ctrl-z");
    ASSERT_EQ(w.s().text(), "");
    // The two undos let no time pass, so this letter comes 500 ms after "b" was typed, near enough
    // to be taken for the same run of typing.
    w.t.advance_clock(std::chrono::milliseconds(500));
    w.type("c");
    w.key("ctrl-z");
    ASSERT_EQ(w.s().text(), "");
    // If the undone "b" were still waiting to be redone under the version it shares with "c", this
    // one step would bring back both.
    w.key("ctrl-shift-z");
    EXPECT_EQ(w.s().text(), "c");
}

TEST(InputEditing, AValueSetFromOutsideIsNotRecordedNorToldAsAChange) {
    InputWindow w;
    w.open();
    w.focus();
    w.type("abc");
    int changes = 0;
    kui::Subscription counted = w.app.subscribe<InputEvent>(
        *w.state, [&](const kui::Entity<InputState>&, const InputEvent& event, kui::App&) {
            // Other kinds of event are passed over, so the count stands for changes of the text
            // alone.
            changes += event.kind == InputEvent::Kind::change ? 1 : 0;
        });
    w.update([](InputState& s, kui::Window& win, Ctx& c) { s.set_value("xyz", win, c); });
    EXPECT_EQ(w.s().text(), "xyz");
    EXPECT_EQ(changes, 0);
    // The typing of "abc" from before has left the history as well. Its undo would act on a text
    // that is gone, so ctrl-z below finds nothing to do.
    EXPECT_TRUE(w.s().history.undos.empty());
    w.key("ctrl-z");
    EXPECT_EQ(w.s().text(), "xyz");
    // Typing afterwards is told again.
    w.type("!");
    // The silence lasts for the set_value call alone: the next typed character is told as usual.
    EXPECT_EQ(changes, 1);
}

// The text's snapshot stays as it was taken however the input is edited afterwards; until the
// next edit everyone who asks shares one.
TEST(InputEditing, ATextSnapshotKeepsTheTextOfItsMoment) {
    InputWindow w;
    w.open([](InputState s) { return std::move(s).multi_line(8, 1, 8).default_value("abc"); });
    const auto opened = w.s().text_snapshot();
    // Asking twice with no edit between must give equal handles, while after typing the handle
    // must differ. The texts themselves are compared further down.
    EXPECT_EQ(w.s().text_snapshot(), opened) << "no edit, the same snapshot";
    w.focus();
    // The cursor stands before the starting text, so the letter goes in front and the text becomes
    // "xabc".
    w.type("x");
    const auto typed = w.s().text_snapshot();
    EXPECT_NE(typed, opened);
    w.update([](InputState& s, kui::Window& win, Ctx& c) { s.set_value("new text", win, c); });
    const auto replaced = w.s().text_snapshot();
    w.type("!");
    // The three snapshots are read after all the edits are done. One that followed the live text
    // would show the last text here, not its own.
    EXPECT_EQ(opened->to_string(), "abc");
    EXPECT_EQ(typed->to_string(), "xabc");
    EXPECT_EQ(replaced->to_string(), "new text");
    EXPECT_EQ(w.s().text_snapshot()->to_string(), w.s().text());
}

// A value from outside passes the checks typing does: the validator may refuse it and the mask
// writes it; a disabled input takes it and stays disabled.
TEST(InputEditing, AValueSetFromOutsideIsCheckedAndWrittenAsTyping) {
    struct Case {
        const char* name;
        bool disabled;
        InputMask mask;
        const char* value;
        const char* shown;
    };
    // The starting text "ab" passes the validator, so "x1" is turned down and "ab" stays. With the
    // comma mask the four digits of "1234" are written in groups, as "1,234".
    const Case cases[] = {
        {"a refused value leaves the text", false, InputMask::none(), "x1", "ab"},
        {"an accepted value replaces it", false, InputMask::none(), "cd", "cd"},
        {"the mask writes the value", false, InputMask::number(U','), "1234", "1,234"},
        {"a disabled input takes the value", true, InputMask::none(), "cd", "cd"},
    };
    for (const Case& c : cases) {
        InputWindow w;
        w.disabled = c.disabled;
        w.open([&](InputState s) {
            // The starting text goes in before the validator and the mask are set, so neither has
            // a part in it.
            s = std::move(s).default_value("ab");
            s.validate = [](std::string_view t) { return t.find('x') == std::string_view::npos; };
            s.input_mask = c.mask;
            return s;
        });
        w.update([&](InputState& s, kui::Window& win, Ctx& cx) { s.set_value(c.value, win, cx); });
        EXPECT_EQ(w.s().text(), c.shown) << c.name;
        EXPECT_EQ(w.s().disabled, c.disabled) << c.name;
        // This holds for the refused value too. The starting text leaves the cursor at 0, so
        // finding it at 2 after "x1" was refused shows that set_value moves the cursor even when
        // the text stays.
        EXPECT_EQ(w.s().cursor(), w.s().text_len()) << c.name;
    }
}

// The cursor's line and its column in characters, whatever bytes those characters take.
TEST(InputEditing, TheCursorPositionCountsLinesAndCharacters) {
    InputWindow w;
    w.open([](InputState s) {
        return std::move(s).multi_line(3, 1, 3).default_value("ab\n\u00e9\u00e9\u00e9z");
    });
    // Puts an empty selection at a byte offset and reads the position back, so that each check
    // below needs just the offset.
    const auto at = [&](std::size_t offset) {
        w.update([&](InputState& s, kui::Window&, Ctx&) { s.selected_range = {offset, offset}; });
        return w.s().cursor_position();
    };
    EXPECT_EQ(at(0), (CharPosition{0, 0}));
    EXPECT_EQ(at(2), (CharPosition{0, 2}));
    EXPECT_EQ(at(3), (CharPosition{1, 0}));
    EXPECT_EQ(at(9), (CharPosition{1, 3}));
    EXPECT_EQ(at(10), (CharPosition{1, 4}));
}

// A selection whose ends fall inside a character (stale, or set from outside) is edited as the
// whole characters it touches; the edit undoes to the text as it was.
TEST(InputEditing, AnEditInsideACharacterReplacesTheWholeCharacter) {
    struct Case {
        const char* name;
        ByteRange selection;
        const char* expected;
    };
    // "a", U+00E9 (two bytes), "b".
    const std::string text =
        "a\xC3\xA9"
        "b";
    // The accented letter takes bytes 1 and 2, so offset 2 falls inside it. The edit widens {0, 2}
    // to {0, 3} and keeps the "b", and widens {2, 4} to {1, 4} and keeps the "a". The empty
    // selection becomes {1, 3}.
    const Case cases[] = {
        {"an empty selection inside it", {2, 2}, "axb"},
        {"a selection ending inside it", {0, 2}, "xb"},
        {"a selection starting inside it", {2, 4}, "ax"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InputWindow w;
        w.open([&](InputState s) { return std::move(s).default_value(text); });
        w.focus();
        // Written straight into the state, so that the odd offset reaches the edit just as it
        // stands.
        w.update([&](InputState& s, kui::Window&, Ctx&) { s.selected_range = c.selection; });
        w.type("x");
        EXPECT_EQ(w.s().text(), c.expected);
        w.key("ctrl-z");
        // Undo has to bring back both bytes of the letter, so the recorded step must cover the
        // widened range and not the selection as it was set.
        EXPECT_EQ(w.s().text(), text);
    }
}

// A text area given a value shows it from its first line with the cursor before it; a field
// keeps the cursor after the value.
TEST(InputEditing, AValueSetFromOutsideIsShownFromItsStart) {
    InputWindow area;
    area.open([](InputState s) { return std::move(s).multi_line(3, 1, 3); });
    area.focus();
    area.type("one\ntwo\nthree\nfour\nfive\nsix");
    // The area is scrolled by hand first, so that an offset of 0 afterwards has to come from
    // set_value.
    area.update([](InputState& s, kui::Window&, Ctx&) { s.scroll_offset = {0, -40}; });
    area.update([](InputState& s, kui::Window& win, Ctx& c) { s.set_value("a\nb\nc\nd", win, c); });
    EXPECT_EQ(area.s().selected_range, (ByteRange{0, 0}));
    EXPECT_EQ(area.s().scroll_offset.y, 0.f);

    InputWindow field;
    field.open();
    field.focus();
    field.update([](InputState& s, kui::Window& win, Ctx& c) { s.set_value("lap", win, c); });
    EXPECT_EQ(field.s().selected_range, (ByteRange{3, 3}));
    // A value wider than the field shows its start although the cursor is past the edge.
    field.type(std::string(80, 'm'));
    // The check at the end relies on this: unless the typing has scrolled the field, an offset of
    // 0 later would prove nothing.
    ASSERT_LT(field.s().scroll_offset.x, 0.f);
    field.update(
        [](InputState& s, kui::Window& win, Ctx& c) { s.set_value(std::string(90, 'w'), win, c); });
    // Drawn before the check, since laying out the field could scroll it again to follow the
    // cursor, which stands past its right edge.
    field.draw();
    EXPECT_EQ(field.s().scroll_offset.x, 0.f);
}

TEST(InputEditing, ACompositionAndItsCommitUndoTogether) {
    InputWindow w;
    w.open();
    w.focus();
    w.type("a");
    // The long pause keeps the first letter in a group of its own, so the undo at the end must
    // leave it standing.
    w.t.advance_clock(std::chrono::seconds(5));
    std::vector<std::string> changed_to;
    kui::Subscription changes = w.app.subscribe<InputEvent>(
        *w.state, [&](const kui::Entity<InputState>& e, const InputEvent& event, kui::App& a) {
            // The text is read at the moment of the event, so the list holds what a listener would
            // have seen each time.
            if (event.kind == InputEvent::Kind::change)
                changed_to.push_back(e.read(a).text());
        });
    (void)w.app.update_window(w.handle, [&](kui::Window& win, kui::App& a) {
        // The steps go through the window's input handler, the way an input method delivers them.
        // With no range given, each one replaces the text still marked: "n" gives way to "ni", and
        // "ni" to the committed character.
        kui::InputHandler* h = win.input_handler();
        h->replace_and_mark_text_in_range(std::nullopt, "n", std::nullopt, win, a);
        h->replace_and_mark_text_in_range(std::nullopt, "ni", std::nullopt, win, a);
        h->replace_text_in_range(std::nullopt, "\xE4\xBD\xA0", win, a);
    });
    w.draw();
    EXPECT_EQ(w.s().text(), "a\xE4\xBD\xA0");
    EXPECT_EQ(changed_to, std::vector<std::string>{"a\xE4\xBD\xA0"})
        << "the composition's steps tell no change, its commit does";
    // The commit also ends the marking. A mark left behind would make the next step replace text
    // that is already final.
    EXPECT_FALSE(w.s().marked_range);
    w.key("ctrl-z");
    // One undo takes back all three replacements, so neither "ni" nor "n" shows on the way.
    EXPECT_EQ(w.s().text(), "a");
}

// Text written only through an input method (every word a composition) undoes a word at a time
// once the words come a pause apart, as typed text does.
TEST(InputEditing, CompositionsAPauseApartUndoOneAtATime) {
    InputWindow w;
    w.open();
    w.focus();
    // One word as an input method writes it: a marked step and then its commit, both in a single
    // window update with no draw between them.
    const auto compose = [&](const char* step, const char* committed) {
        (void)w.app.update_window(w.handle, [&](kui::Window& win, kui::App& a) {
            kui::InputHandler* h = win.input_handler();
            h->replace_and_mark_text_in_range(std::nullopt, step, std::nullopt, win, a);
            h->replace_text_in_range(std::nullopt, committed, win, a);
        });
        w.draw();
    };
    compose("ni", "\xE4\xBD\xA0");
    // The pause falls between the commit of one word and the first step of the next, which is
    // where the history has to split.
    w.t.advance_clock(std::chrono::seconds(5));
    compose("hao", "\xE5\xA5\xBD");
    ASSERT_EQ(w.s().text(), "\xE4\xBD\xA0\xE5\xA5\xBD");
    w.key("ctrl-z");
    // Each undo takes one committed word, a single character of three bytes, and passes over the
    // letters it was composed from.
    EXPECT_EQ(w.s().text(), "\xE4\xBD\xA0");
    w.key("ctrl-z");
    EXPECT_EQ(w.s().text(), "");
}

TEST(InputEditing, MasksRefuseEditsAndNumberMasksTakeFullWidthDigits) {
    struct Case {
        const char* name;
        InputMask mask;
        const char* typed;
        const char* shown;
    };
    // In "1a23" the letter is refused and the 3 finds the pattern full, which leaves "12". In
    // "1.2.3" just the second stop is dropped, so the 3 joins the fraction. Surplus fraction
    // digits are cut and not rounded: .5678 becomes .56, where rounding would give .57.
    const Case cases[] = {
        {"pattern takes its digits", InputMask::pattern({MaskToken::digit(), MaskToken::digit()}),
         "12", "12"},
        {"pattern refuses a letter and a third digit",
         InputMask::pattern({MaskToken::digit(), MaskToken::digit()}), "1a23", "12"},
        {"number refuses a second stop", InputMask::number(), "1.2.3", "1.23"},
        {"number takes full-width digits", InputMask::number(), "\uFF14\uFF12", "42"},
        {"pattern writes its literals",
         InputMask::pattern({MaskToken::literal_of(U'('), MaskToken::digit(), MaskToken::digit(),
                             MaskToken::literal_of(U')'), MaskToken::literal_of(U'-'),
                             MaskToken::digit(), MaskToken::digit()}),
         "1234", "(12)-34"},
        {"number groups its digits and keeps two fraction digits", InputMask::number(U',', 2),
         "-1234.5678", "-1,234.56"},
    };
    for (const Case& c : cases) {
        InputWindow w;
        w.open([&](InputState s) {
            s.input_mask = c.mask;
            return s;
        });
        w.focus();
        std::string_view typed = c.typed;
        // One character at a time, as keys arrive.
        for (std::size_t i = 0; i < typed.size();) {
            // The length comes from the first byte of the UTF-8 character: three for a full-width
            // digit, one for ASCII. A case with characters of two or four bytes would be cut in
            // the wrong place here, so it needs this line widened first.
            std::size_t n = (static_cast<unsigned char>(typed[i]) >= 0xE0) ? 3 : 1;
            w.type(typed.substr(i, n));
            i += n;
        }
        EXPECT_EQ(w.s().text(), c.shown) << c.name;
    }
}

TEST(InputEditing, AFormattedEditKeepsTheCursorAfterTheTypedTextAndUndoesInOneStep) {
    InputWindow w;
    w.open([](InputState s) {
        s.input_mask = InputMask::number(U',');
        return s;
    });
    w.focus();
    for (const char* c : {"1", "2", "3", "4"})
        w.type(c);
    EXPECT_EQ(w.s().text(), "1,234");
    // The comma the mask writes counts too: four digits typed, but the cursor stands at byte 5.
    EXPECT_EQ(w.s().cursor(), 5u);
    // Typed in the middle: the cursor stays after the new digit as the groups move.
    w.t.advance_clock(std::chrono::seconds(2));
    // In "1,234" offset 3 lies between the 2 and the 3. The 9 typed there makes the digits 12934,
    // written "12,934", where the place just after the 9 is offset 4.
    w.update([](InputState& s, kui::Window&, Ctx&) { s.selected_range = {3, 3}; });
    w.type("9");
    EXPECT_EQ(w.s().text(), "12,934");
    EXPECT_EQ(w.s().cursor(), 4u);
    // A single undo takes back the digit and the moved comma together.
    w.key("ctrl-z");
    EXPECT_EQ(w.s().text(), "1,234");
}

// Undo and redo replay the texts as they were recorded: a composition's steps, which the mask
// checked but did not write, are put back as they stood, so the steps after them still find
// their places and the digits come back unchanged.
TEST(InputEditing, AComposedEditOfAMaskedNumberUndoesAndRedoesToItsOwnTexts) {
    InputWindow w;
    w.open([](InputState s) {
        s.input_mask = InputMask::number(U',');
        return s;
    });
    w.focus();
    w.type("123");
    // The wait parts the composition from the typed "123", so one undo goes back to exactly that
    // text.
    w.t.advance_clock(std::chrono::seconds(2));
    (void)w.app.update_window(w.handle, [&](kui::Window& win, kui::App& a) {
        kui::InputHandler* h = win.input_handler();
        // While the 4 is marked the text reads "1234" with no comma. The commit below is what gets
        // it written as "1,234".
        h->replace_and_mark_text_in_range(std::nullopt, "4", std::nullopt, win, a);
        h->replace_text_in_range(std::nullopt, "4", win, a);
    });
    w.draw();
    ASSERT_EQ(w.s().text(), "1,234");
    // The undo crosses both steps, the commit and the marked one, in a single press. The redo then
    // has to replay both in their first order.
    w.key("ctrl-z");
    EXPECT_EQ(w.s().text(), "123");
    w.key("ctrl-shift-z");
    EXPECT_EQ(w.s().text(), "1,234");
}

TEST(InputEditing, TheValidatorTakesBackRefusedEditsOfASingleLineInputOnly) {
    struct Case {
        const char* name;
        bool multi_line;
        const char* before;
        const char* typed;
        const char* shown;
    };
    // Accepts a text as long as it holds no "x", so typing one letter is enough to be refused.
    const auto no_x = [](std::string_view t) { return t.find('x') == std::string_view::npos; };
    // The text "xa" fails before anything is typed, and the edit is then let through. Otherwise an
    // input whose text is already refused could not be changed letter by letter into one that is
    // accepted.
    const Case cases[] = {
        {"a refused edit of an accepted text is taken back", false, "ab", "x", "ab"},
        {"a refused edit of an empty text is taken back", false, "", "x", ""},
        {"a text that fails already takes the edit", false, "xa", "x", "xax"},
        {"a multi-line input is not checked", true, "ab", "x", "abx"},
    };
    for (const Case& c : cases) {
        InputWindow w;
        w.open([&](InputState s) {
            if (c.multi_line)
                s = std::move(s).multi_line(3, 1, 3);
            // Set before the starting text, and "xa" is still taken as given: default_value does
            // not ask the validator.
            s.validate = no_x;
            return std::move(s).default_value(c.before);
        });
        w.focus();
        // The starting text leaves the cursor in front of it. It is moved to the end, since the
        // expected texts have the new letter last.
        w.update([](InputState& s, kui::Window&, Ctx&) {
            s.selected_range = {s.text_len(), s.text_len()};
        });
        w.type(c.typed);
        EXPECT_EQ(w.s().text(), c.shown) << c.name;
    }
}

TEST(InputEditing, ANumberInputIsKeptInsideItsBoundsWhenItLosesFocus) {
    struct Case {
        const char* text;
        const char* after_blur;
    };
    // The bounds are 0 and 10. A value outside goes to the nearer one, so 12 becomes 10 and -3
    // becomes 0. A text that is no number is left alone, and 2.5 shows that a value inside is not
    // rounded.
    for (Case c : {Case{"12", "10"}, Case{"-3", "0"}, Case{"abc", "abc"}, Case{"5", "5"},
                   Case{"2.5", "2.5"}}) {
        InputWindow w;
        w.open([&](InputState s) {
            return std::move(s).min_value(0).max_value(10).default_value(c.text);
        });
        // The mask goes on after the text so a refused text can be set up too.
        w.update([](InputState& s, kui::Window&, Ctx&) { s.input_mask = InputMask::number(); });
        int blurs = 0;
        auto sub =
            w.app.subscribe<InputEvent>(*w.state, [&](const auto&, const InputEvent& e, kui::App&) {
                blurs += e.kind == InputEvent::Kind::blur;
            });
        // The input has to hold the focus before it can lose it. Draws and a run of the queued
        // work follow the blur, so that whatever it sets off is done before the text is read.
        w.focus();
        w.window().blur();
        w.draw();
        w.t.run_until_parked();
        w.draw();
        EXPECT_EQ(w.s().text(), c.after_blur) << c.text;
        // Changing the text on the way out must not tell the blur a second time, and leaving it
        // alone must not drop it.
        EXPECT_EQ(blurs, 1) << c.text;
    }
}

TEST(InputEditing, TheScrollOffsetIsClampedByModeAndAlignment) {
    struct Case {
        const char* name;
        bool multi_line;
        // The cases use 0 for left-aligned text and 1 for another alignment, which is allowed the
        // extra room on the left.
        std::uint8_t align;
        kui::Point asked;
        kui::Point stored;
    };
    // Viewport 100 x 20 over content 150 x 60; the theme's root size is 14 px, so an aligned
    // input may scroll 2 px further left.
    const Case cases[] = {
        {"single line never scrolls vertically", false, 0, {-10, -30}, {-10, 0}},
        {"left edge is the content's end", false, 0, {-80, 0}, {-50, 0}},
        {"aligned text gets root_size/7 more", false, 1, {-80, 0}, {-52, 0}},
        {"offsets never go positive", false, 0, {20, 0}, {0, 0}},
        {"multi line scrolls to the bottom and no further", true, 0, {0, -55}, {0, -40}},
    };
    for (const Case& c : cases) {
        InputWindow w;
        w.open([&](InputState s) {
            if (c.multi_line)
                s = std::move(s).multi_line(3, 3, 6);
            return s;
        });
        w.update([&](InputState& s, kui::Window&, Ctx& cx) {
            // The sizes are normally left by the last layout. They are set, used and checked
            // inside one update, because a draw in between could put the real ones back.
            s.text_align = c.align;
            s.last_viewport_size = {100, 20};
            s.last_content_size = {150, 60};
            s.update_scroll_offset(c.asked, cx);
            EXPECT_FLOAT_EQ(s.scroll_offset.x, c.stored.x) << c.name;
            EXPECT_FLOAT_EQ(s.scroll_offset.y, c.stored.y) << c.name;
        });
    }
}

// The wheel that moves the text stops there; at the text's limit it reaches the scroll area
// around the input.
TEST(InputEditing, TheWheelScrollsAMultiLineInputWithinItsText) {
    InputWindow w;
    std::string text;
    for (int i = 0; i < 100; ++i)
        text += "line " + std::to_string(i) + "\n";
    // Counts the wheel events that get past the input to the element around it.
    int outer_wheels = 0;
    w.open([&](InputState s) { return std::move(s).multi_line(4, 4, 4).default_value(text); },
           [&](kui::Entity<InputState> s) {
               return kui::into_any(
                   kui::div()
                       .p(kui::px(10))
                       .on_scroll_wheel([&](const kui::ScrollWheelEvent&, kui::Window&, kui::App&) {
                           ++outer_wheels;
                       })
                       .child(Input(std::move(s)).style(kui::StyleRefinement().w(kui::px(300)))));
           });
    // Puts the cursor and the view at the start of the text, so that the first wheel has room to
    // move down.
    w.update([](InputState& s, kui::Window& win, Ctx& c) {
        s.collapse_to(0, ScrollStep::wrapped, win, c);
    });
    const InputLayoutSummary& before = *w.s().last_layout;
    // Worked out at once and kept as a copy, since before refers to the input's own layout, which
    // later draws can replace.
    kui::Point inside{before.bounds.origin.x + 5, before.bounds.origin.y + 5};
    kui::ScrollWheelEvent e;
    e.position = inside;
    // A negative y moves towards the end of the text. Ten lines is enough to bring the first
    // painted line past the fifth.
    e.delta = kui::ScrollDelta::lines({0, -10});
    (void)w.app.update_window(w.handle, [&](kui::Window& win, kui::App&) {
        // The pointer is moved over the text first, and the wheel then comes at that same point.
        win.dispatch_mouse_move(kui::MouseMoveEvent{inside, std::nullopt, {}});
        win.dispatch_scroll_wheel(e);
    });
    w.draw();
    w.draw();
    EXPECT_LT(w.s().scroll_offset.y, 0);
    EXPECT_GT(w.s().last_layout->first_line, 5u);
    EXPECT_EQ(outer_wheels, 0) << "a wheel that moved the text stops at the input";
    // Far more than the way back to the top. The first of these events still moves the text and so
    // stops at the input, although most of its distance is cut off. The second finds the offset at
    // 0 already and goes on outwards.
    e.delta = kui::ScrollDelta::lines({0, 1000});
    (void)w.app.update_window(w.handle,
                              [&](kui::Window& win, kui::App&) { win.dispatch_scroll_wheel(e); });
    w.draw();
    EXPECT_EQ(w.s().scroll_offset.y, 0) << "never above the first line";
    EXPECT_EQ(outer_wheels, 0);
    (void)w.app.update_window(w.handle,
                              [&](kui::Window& win, kui::App&) { win.dispatch_scroll_wheel(e); });
    EXPECT_EQ(outer_wheels, 1) << "at the first line the wheel goes on outwards";
}

TEST(InputEditing, CollapseClampsAndClearsTheLineEndFlag) {
    InputWindow w;
    w.open([](InputState s) { return std::move(s).default_value("abc"); });
    w.update([](InputState& s, kui::Window& win, Ctx& c) {
        // The flag is raised by hand so that the check below can tell whether the collapse lowered
        // it.
        s.at_line_end = true;
        // Offset 99 lies beyond the three bytes of the text, and the cursor is put at the end
        // instead.
        s.collapse_to(99, ScrollStep::wrapped, win, c);
    });
    EXPECT_EQ(w.s().selected_range, (ByteRange{3, 3}));
    EXPECT_FALSE(w.s().at_line_end);
    // Moving the cursor also pauses its blinking.
    EXPECT_TRUE(w.s().blink_cursor.paused);
}

TEST(InputEditing, UnmaskedValueStripsTheMask) {
    InputWindow w;
    w.open([](InputState s) {
        InputState given = std::move(s).default_value("1,234.50");
        // The mask is added after the text, which is therefore already written with its comma when
        // the mask first meets it.
        given.input_mask = InputMask::number(U',');
        return given;
    });
    // More than the comma goes: the number comes back in its shortest form, so the closing zero of
    // ".50" is dropped as well.
    EXPECT_EQ(w.s().unmasked_value().view(), "1234.5");
}

TEST(InputEditing, KitActionsReachTheFocusedInputAndPassItWhenUnfocused) {
    InputWindow w;
    w.open([](InputState s) { return std::move(s).default_value("lap times"); });
    w.focus();
    w.update([](InputState& s, kui::Window&, Ctx&) { s.selected_range = {0, 3}; });
    // key tells whether something took the press, and passes_on below whether the input let it
    // through. The two must agree for a key such as shift-left.
    EXPECT_TRUE(w.key("secondary-c"));
    EXPECT_EQ(w.app.read_from_clipboard()->text, "lap");
    EXPECT_TRUE(w.key("shift-right"));
    EXPECT_EQ(w.s().selected_range, (ByteRange{0, 4}));
    // The end that shift-right moved is the one that comes back, so the selection shrinks to {0,
    // 3} and its start stays put.
    EXPECT_TRUE(w.key("shift-left"));
    EXPECT_EQ(w.s().selected_range, (ByteRange{0, 3}));
    // A single-line input leaves tab, up, down, the page keys and escape to the window.
    EXPECT_TRUE(w.passes_on("tab"));
    EXPECT_TRUE(w.passes_on("up"));
    EXPECT_TRUE(w.passes_on("pagedown"));
    EXPECT_TRUE(w.passes_on("pageup"));
    EXPECT_EQ(w.s().selected_range, (ByteRange{0, 3})) << "the page keys move nothing";
    EXPECT_TRUE(w.passes_on("escape"));
    EXPECT_FALSE(w.passes_on("shift-left")) << "a key the input takes stops there";
    w.window().blur();
    w.draw();
    // Starts as true so that the false expected below can come from nothing but the dispatch
    // itself.
    bool handled = true;
    (void)w.app.update_window(w.handle, [&](kui::Window& win, kui::App&) {
        // The action is sent without a key press, so what is tested is who receives it and not
        // which keys are bound.
        handled = win.dispatch_action(input::Copy{});
    });
    EXPECT_FALSE(handled) << "without focus the input does not take the copy";
}

// Each frame the window lists the text inputs it painted, with the one that has focus.
TEST(InputEditing, TheWindowListsThePaintedInputsWithTheirFocus) {
    InputWindow w;
    bool shown = true;
    w.open([](InputState s) { return s; },
           [&](kui::Entity<InputState> s) {
               auto host = kui::div().key_context("Host");
               // Read anew at each render through the reference, so that changing the variable
               // later takes the input out of the next frame.
               if (shown)
                   host.child(Input(std::move(s)));
               return kui::into_any(std::move(host));
           });
    kui::EntityId id = w.state->id();
    EXPECT_EQ(w.window().text_inputs(),
              (std::vector<kui::PaintedTextInput>{{.state = id, .focused = false}}));
    w.focus();
    EXPECT_EQ(w.window().text_inputs(),
              (std::vector<kui::PaintedTextInput>{{.state = id, .focused = true}}));
    shown = false;
    // Changing a plain local variable tells the window nothing, so a new frame has to be asked
    // for. The input's state is still held by the fixture, which shows that the list goes by what
    // was painted and not by what exists.
    w.window().refresh();
    w.draw();
    EXPECT_TRUE(w.window().text_inputs().empty());
}

TEST(InputEditing, EscapeAndEnterInAnInputReachTheDialogAroundIt) {
    InputWindow w;
    int cancelled = 0;
    int confirmed = 0;
    int enters = 0;
    // Both keys are bound for the context "Dialog", which is set on the element around the input
    // and not on the input itself.
    w.app.bind_keys({kui::key_binding("escape", dialog::CancelDialog{}, "Dialog"),
                     kui::key_binding("enter", dialog::ConfirmDialog{}, "Dialog")});
    w.open(
        [](InputState s) { return s; },
        [&](kui::Entity<InputState> s) {
            return kui::into_any(
                kui::div()
                    .key_context("Dialog")
                    .on_action<dialog::CancelDialog>(
                        [&](const dialog::CancelDialog&, kui::Window&, kui::App&) { ++cancelled; })
                    .on_action<dialog::ConfirmDialog>(
                        [&](const dialog::ConfirmDialog&, kui::Window&, kui::App&) { ++confirmed; })
                    .child(Input(std::move(s))));
        });
    w.focus();
    auto sub =
        w.app.subscribe<InputEvent>(*w.state, [&](const auto&, const InputEvent& e, kui::App&) {
            // Counts the input's own event, apart from the action that the same key sets off in
            // the dialog.
            enters += e.kind == InputEvent::Kind::press_enter;
        });
    EXPECT_TRUE(w.key("escape"));
    EXPECT_EQ(cancelled, 1);
    // One press of enter has two effects: the input tells its listeners, and the key still goes on
    // to confirm the dialog.
    EXPECT_TRUE(w.key("enter"));
    EXPECT_EQ(confirmed, 1);
    EXPECT_EQ(enters, 1) << "the input still tells of the enter";
}

}  // namespace
}  // namespace orsolt::ui

namespace orsolt::ui {
namespace {

TEST(InputEditing, TheLineIndexAndTheHighlighterFollowEveryEdit) {
    InputWindow w;
    w.open([](InputState s) {
        return std::move(s).code_editor("lua").default_value("a = 1\nb += 2\n\nc = 3");
    });
    w.focus();
    // A range in bytes and the text that replaces it. The edits build on each other, so each range
    // counts in the text the earlier ones left.
    struct Edit {
        ByteRange range;
        const char* text;
    };
    // The second edit cuts across a line break and joins two lines. The fourth opens a Lua long
    // comment that swallows the rest of the text, and the fifth closes it again right after its
    // first line, so small edits change the tree far beyond their own range. The seventh changes
    // nothing at all.
    const std::vector<Edit> edits = {
        {{0, 0}, "x\n"}, {{3, 9}, ""},       {{2, 2}, "\n\n\n"}, {{0, 4}, "--[[\n"},
        {{5, 5}, "]]y"}, {{1, 7}, "q\nr\n"}, {{0, 0}, ""},       {{4, 4}, "`{s}`"},
    };
    for (const auto& edit : edits) {
        w.update([&](InputState& s, kui::Window& win, Ctx& cx) {
            // The end is held to the length of the text and the start to the end, so a row of the
            // table cannot reach past the text.
            const auto end = std::min(edit.range.end, s.text_len());
            s.collapse_to(std::min(edit.range.start, end), ScrollStep::wrapped, win, cx);
            s.select_to(end, cx);
            s.replace_text_in_range(std::nullopt, edit.text, win, cx);
        });
        // Queued work is run before comparing, so that a parse put off until after the edit is
        // counted too.
        w.t.run_until_parked();
        const InputState& s = w.s();
        SCOPED_TRACE(s.text());
        // A copy whose line index is built anew from the whole text is the yardstick for the index
        // that was carried along edit by edit.
        InputState reindexed = s;
        reindexed.reindex_lines();
        // The counts must agree before the loop, which asks both inputs for the same line numbers.
        ASSERT_EQ(s.line_count(), reindexed.line_count());
        for (std::size_t line = 0; line < s.line_count(); ++line)
            EXPECT_EQ(s.line_start(line), reindexed.line_start(line));
        EXPECT_EQ(s.highlighting->highlighter().text().to_string(), s.text());
        // A highlighter that has seen none of the edits parses the final text from the start. Its
        // tree must be the same as the one kept up to date through them.
        auto fresh = SyntaxHighlighter::make("lua");
        ASSERT_TRUE(fresh.update(std::nullopt, s.text(), std::nullopt));
        EXPECT_EQ(tree_text(first_tree(s.highlighting->highlighter())),
                  tree_text(first_tree(fresh)));
    }
}

// A value set in a code editor drops the old tree and is parsed afresh when it is next drawn,
// its folds found then; setting it parses nothing.
TEST(InputEditing, AValueSetInACodeEditorIsParsedWhenNextDrawn) {
    InputWindow w;
    w.open([](InputState s) { return std::move(s).code_editor("lua").default_value("a = 1"); });
    // The editor begins with a finished tree, so the empty pieces seen after set_value show that
    // it was dropped.
    ASSERT_TRUE(w.s().highlighting->highlighter().parse_complete());
    const std::string value = "local b = 2\nfunction f()\n  return b\nend\n";
    (void)w.app.update_window(w.handle, [&](kui::Window& win, kui::App& a) {
        a.update(*w.state, [&](InputState& s, Ctx& cx) {
            s.set_value(value, win, cx);
            // Checked inside the same update, before a draw can come between and parse the new
            // value.
            EXPECT_TRUE(s.highlighting->highlighter().pieces().empty());
        });
    });
    w.draw();
    w.t.run_until_parked();
    const SyntaxHighlighter& h = w.s().highlighting->highlighter();
    ASSERT_TRUE(h.parse_complete());
    auto fresh = SyntaxHighlighter::make("lua");
    ASSERT_TRUE(fresh.update(std::nullopt, value, std::nullopt));
    EXPECT_EQ(tree_text(first_tree(h)), tree_text(first_tree(fresh)));
    // The function is the one construct in the value that runs over several lines, hence a single
    // range.
    EXPECT_EQ(w.s().folds.foldable().size(), 1U);
}

}  // namespace
}  // namespace orsolt::ui

namespace orsolt::ui {
namespace {

// Line starts of a plain string, the model the input's line index must match.
std::vector<std::size_t> model_line_starts(const std::string& text) {
    std::vector<std::size_t> starts{0};
    // Looking at single bytes is enough, since in UTF-8 the line break does not occur inside a
    // longer character.
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n')
            starts.push_back(i + 1);
    return starts;
}

TEST(InputEditing, EditsAcrossTheChunksOfALongTextMatchTheSameEditsOnAString) {
    // Several kilobytes of lines with two- and four-byte characters, so that chunk edges fall
    // beside them and edits join and split chunks.
    std::string model;
    // Each seventh line gets a character of four bytes, which is two units in UTF-16, so offsets
    // in bytes, characters and UTF-16 units all drift apart.
    for (int i = 0; i < 400; ++i)
        model +=
            "r\xC3\xA9gime " + std::to_string(i) + (i % 7 == 0 ? " \xF0\x9F\x98\x80" : "") + "\n";
    InputWindow w;
    w.open([&](InputState s) { return std::move(s).multi_line(8, 1, 8).default_value(model); });
    w.focus();
    // A fixed seed makes each run do the same 120 edits, so a failing step number can be reached
    // again.
    std::uint32_t seed = 7;
    const auto next = [&](std::size_t bound) {
        // The unsigned product wraps at 32 bits, which is well defined. The low eight bits are
        // dropped before taking the remainder because they repeat soonest in such a generator. The
        // bound must not be 0, and for that reason the length is passed with 1 added.
        seed = seed * 1664525u + 1013904223u;
        return static_cast<std::size_t>(seed >> 8) % bound;
    };
    const std::vector<std::string> pieces = {"", "x", "\n", "\xC3\xA9\n\xF0\x9F\x98\x80",
                                             "ab\ncd\n"};
    for (int step = 0; step < 120; ++step) {
        SCOPED_TRACE(step);
        const std::size_t len16 = w.s().rope().len_utf16();
        // The start may be the very end of the text, and the range then is empty. The end lies at
        // most 2999 units further and is held to the length. Either may land in the middle of a
        // four-byte character.
        std::size_t a = next(len16 + 1);
        std::size_t b = std::min(len16, a + next(3000));
        const std::string& piece = pieces[next(pieces.size())];
        // The same edit on the string, in bytes: the input's offsets whole characters, an
        // offset inside one from its start.
        const std::size_t start = w.s().offset_of_utf16(a);
        w.update([&](InputState& s, kui::Window& win, Ctx& cx) {
            ASSERT_TRUE(s.replace_text_in_range(kui::Utf16Range{a, b}, piece, win, cx));
        });
        // How much went is worked out from the lengths, as the end may have been moved to a
        // character's edge: with 100 bytes before, 3 put in and 93 after, 10 were removed. The
        // comparison of the whole text that follows catches bytes taken from the wrong place.
        const std::size_t removed = model.size() + piece.size() - w.s().text_len();
        model.replace(start, removed, piece);
        ASSERT_EQ(w.s().text(), model);
        // The length in UTF-16 units is compared with that of a rope built afresh from the model,
        // so a count that slipped while chunks were joined or split shows up.
        ASSERT_EQ(w.s().rope().len_utf16(), Rope(model).len_utf16());
        const std::vector<std::size_t> starts = model_line_starts(model);
        ASSERT_EQ(w.s().line_count(), starts.size());
        // Once the number of lines agrees, a sample of the starts is compared at each step, one
        // line in 37.
        for (std::size_t line = 0; line < starts.size(); line += 37)
            EXPECT_EQ(w.s().line_start(line), starts[line]);
        // The cursor stands after the piece put in, or at the start of the gap when the piece is
        // empty.
        EXPECT_EQ(w.s().cursor(), start + piece.size());
    }
}

}  // namespace
}  // namespace orsolt::ui

namespace orsolt::ui {
namespace {

// A starting text leaves the cursor before it: a focused field takes typing at its start.
TEST(InputEditing, AStartingTextMarksTheTextAsReplacedEvenWhenEmpty) {
    for (const char* start : {"", "lap 3"}) {
        SCOPED_TRACE(start);
        InputWindow w;
        w.open([&](InputState s) { return std::move(s).default_value(start); });
        // The flag is set by the call and not by a difference in the text: the empty start changes
        // nothing and still raises it.
        EXPECT_TRUE(w.s().text_replaced);
        EXPECT_EQ(w.s().text(), start);
        EXPECT_EQ(w.s().selected_range, (ByteRange{0, 0}));
        w.focus();
        w.type("x");
        EXPECT_EQ(w.s().text(), "x" + std::string(start));
    }
    // A code editor given its text with the parse made elsewhere opens before it too.
    auto prepared = prepare_code_document(BuiltinLanguage::lua, "local a = 1\n", std::nullopt);
    // Stops the test with the error's text when the parse failed, since the value taken out below
    // exists on success alone.
    ASSERT_TRUE(prepared.has_value()) << prepared.error();
    InputWindow code;
    code.open([&](InputState s) {
        // The document is moved out of prepared here, so this setup can run once and prepared must
        // not be read afterwards.
        return std::move(s).code_editor("lua").prepared_value(std::move(*prepared));
    });
    EXPECT_EQ(code.s().selected_range, (ByteRange{0, 0}));
    InputWindow typed;
    typed.open();
    typed.focus();
    typed.type("x");
    // This input was opened without default_value, so nothing but the typing could have raised the
    // flag.
    EXPECT_FALSE(typed.s().text_replaced) << "typing is not a replacement";
}

}  // namespace
}  // namespace orsolt::ui
