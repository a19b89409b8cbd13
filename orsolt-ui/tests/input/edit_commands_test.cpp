// The text input's commands that work on words, the clipboard, Enter and Escape, driven by keys
// through the window as a user gives them.

#include "input/input_fixture.hpp"

#include "orsolt-ui/actions/kit_actions.hpp"

#include "ui-framework/key_binding.hpp"

#include <gtest/gtest.h>

namespace orsolt::ui {
namespace {

using testing::InputWindow;
using Ctx = kui::Context<InputState>;

// Word steps stop after one piece: a word, or a single punctuation mark, with the blanks before
// it stepped over.
TEST(EditCommands, WordDeletionsRemoveOnePieceAndTheBlanksBeforeIt) {
    // Both lambdas call the handler directly, so no key binding or focus is involved. They capture
    // nothing and share one signature, which lets the conditional that picks between them convert
    // both to the same function pointer type; a capture in either would stop that compiling.
    auto next_end = [](InputState& s, kui::Window& w, Ctx& c) {
        s.on_delete_to_next_word_end(w, c);
    };
    auto previous_start = [](InputState& s, kui::Window& w, Ctx& c) {
        s.on_delete_to_previous_word_start(w, c);
    };
    struct Case {
        const char* what;
        const char* text;
        // A byte offset into text, used as both ends of the selection, so the caret is an empty
        // range.
        std::size_t cursor;
        bool forward;
        const char* expected;
    };
    // In "a  ,b" with the caret at 1, the forward step passes the blanks at 1 and 2, takes the
    // comma at 3 and stops, leaving "ab". With "one   " no piece follows the blanks, and they go
    // by themselves. The non-ASCII literals are split because a hex escape takes in all the hex
    // digits after it: joined up, the "be" of "ber" would become part of the escape.
    const Case cases[] = {
        {"a comma after the cursor goes alone", "foo, bar", 3, true, "foo bar"},
        {"the blank and the next word", "foo bar", 3, true, "foo"},
        {"the rest of a word", "foo bar", 1, true, "f bar"},
        {"blanks then a mark", "a  ,b", 1, true, "ab"},
        {"an apostrophe inside a word", "it's here", 0, true, " here"},
        {"a decimal number", "3.14 laps", 0, true, " laps"},
        {"letters outside ASCII",
         "\xC3\xBC"
         "ber alles",
         0, true, " alles"},
        {"a no-break space is a blank",
         "a\xC2\xA0"
         "b c",
         1, true, "a c"},
        {"at the end nothing goes", "one two", 7, true, "one two"},
        {"only blanks left", "one   ", 3, true, "one"},
        {"a comma before the cursor goes alone", "foo, bar", 4, false, "foo bar"},
        {"the blanks and the word before", "one two  ", 9, false, "one "},
        {"a full stop closing a sentence", "Lap done. Next", 9, false, "Lap done Next"},
        {"at the start nothing goes", "one", 0, false, "one"},
    };
    for (const Case& c : cases) {
        InputWindow w;
        w.open([&](InputState s) {
            s = std::move(s).default_value(c.text);
            s.selected_range = {c.cursor, c.cursor};
            return s;
        });
        w.update(c.forward ? next_end : previous_start);
        EXPECT_EQ(w.s().text(), c.expected) << c.what;
    }
}

// The text holds one CR LF pair and one lone line feed. A single line drops both line feeds but
// keeps the carriage return, giving "one\rtwothree"; several lines take the text unchanged.
TEST(EditCommands, PasteIntoOneLineDropsTheLineFeedsAndKeepsCarriageReturns) {
    struct Case {
        bool multi_line;
        const char* expected;
    };
    for (Case c : {Case{false, "one\rtwothree"}, Case{true, "one\r\ntwo\nthree"}}) {
        InputWindow w;
        w.open([&](InputState s) { return c.multi_line ? std::move(s).multi_line(3, 3, 6) : s; });
        w.focus();
        // The clipboard has to be filled before on_paste runs, and on the app that owns this
        // window.
        w.app.write_to_clipboard({"one\r\ntwo\nthree"});
        w.update([](InputState& s, kui::Window& win, Ctx& cx) { s.on_paste(win, cx); });
        EXPECT_EQ(w.s().text(), c.expected) << (c.multi_line ? "multi-line" : "single-line");
    }
}

TEST(EditCommands, EnterInACodeEditorRepeatsTheLinesIndentation) {
    enum class Kind { code, plain };
    struct Case {
        const char* what;
        Kind kind;
        const char* text;
        std::size_t cursor;
        const char* expected;
        // The default lets a row leave the key out; the last two rows name the secondary one.
        const char* key = "enter";
    };
    // The indentation is copied character by character, so a tab and a space stay a tab and a
    // space. In "a\n  b\nc" offset 5 is the end of the middle line, and the new line of two blanks
    // lands before "c". In "  ab" offset 3 lies between the letters, so "b" moves down behind the
    // two copied blanks.
    const Case cases[] = {
        {"four spaces at the line's end", Kind::code, "    x = 1", 9, "    x = 1\n    "},
        {"a tab and a space", Kind::code, "\t y", 3, "\t y\n\t "},
        {"a line of the middle", Kind::code, "a\n  b\nc", 5, "a\n  b\n  \nc"},
        {"no indentation", Kind::code, "x", 1, "x\n"},
        {"a plain input breaks only the line", Kind::plain, "    x", 5, "    x\n"},
        {"the secondary enter breaks the line too", Kind::plain, "ab", 1, "a\nb",
         "secondary-enter"},
        {"and indents in a code editor", Kind::code, "  ab", 3, "  a\n  b", "secondary-enter"},
    };
    for (const Case& c : cases) {
        InputWindow w;
        w.open([&](InputState s) {
            // The plain kind is also an input of several lines; the difference under test is
            // therefore the indentation, not whether Enter can break a line.
            s = c.kind == Kind::code ? std::move(s).code_editor("lua")
                                     : std::move(s).multi_line(3, 3, 6);
            s = std::move(s).default_value(c.text);
            s.selected_range = {c.cursor, c.cursor};
            return s;
        });
        w.focus();
        EXPECT_TRUE(w.key(c.key)) << c.what;
        EXPECT_EQ(w.s().text(), c.expected) << c.what;
    }
}

TEST(EditCommands, EscapeEndsACompositionKeepsItsTextAndStillReachesTheDialog) {
    InputWindow w;
    int cancelled = 0;
    // The binding applies in the "Dialog" context, which the div around the input declares. The
    // two names must match, or Escape would never become the action that is counted.
    w.app.bind_keys({kui::key_binding("escape", dialog::CancelDialog{}, "Dialog")});
    w.open([](InputState s) { return s; },
           [&](kui::Entity<InputState> s) {
               return kui::into_any(kui::div()
                                        .key_context("Dialog")
                                        .on_action<dialog::CancelDialog>(
                                            [&](const dialog::CancelDialog&, kui::Window&,
                                                kui::App&) { ++cancelled; })
                                        .child(Input(std::move(s))));
           });
    w.focus();
    (void)w.app.update_window(w.handle, [&](kui::Window& win, kui::App& a) {
        // The text goes in through the window's input handler, as an input method would send it,
        // which leaves "ni" marked as unfinished. The input is focused beforehand so that the
        // handler writes to it.
        win.input_handler()->replace_and_mark_text_in_range(std::nullopt, "ni", std::nullopt, win,
                                                            a);
    });
    // Without a marked range Escape would have no composition to end, and the checks below would
    // pass for the wrong reason.
    ASSERT_TRUE(w.s().marked_range.has_value());
    EXPECT_TRUE(w.key("escape"));
    EXPECT_FALSE(w.s().marked_range.has_value());
    EXPECT_EQ(w.s().text(), "ni");
    // Exactly one: the same press that ended the composition also reached the dialog, and reached
    // it once.
    EXPECT_EQ(cancelled, 1);
    // The next typing starts after the kept text instead of replacing it.
    w.type("!");
    EXPECT_EQ(w.s().text(), "ni!");
}

// An input that breaks lines only with Shift leaves a plain Enter to the views around it, as a
// single-line one does; Shift-Enter breaks the line. Subscribers are told of both.
TEST(EditCommands, AnInputThatBreaksLinesOnlyWithShiftPassesAPlainEnterOn) {
    struct Case {
        bool only_with_shift;
        const char* key;
        bool passes_on;
        const char* expected;
    };
    const Case cases[] = {
        {true, "enter", true, "ab"},
        {true, "shift-enter", false, "a\nb"},
        {false, "enter", false, "a\nb"},
        {false, "shift-enter", false, "a\nb"},
    };
    for (const Case& c : cases) {
        InputWindow w;
        w.open([&](InputState s) {
            s = std::move(s).multi_line(3, 3, 6).line_breaks_only_with_shift(c.only_with_shift);
            s = std::move(s).default_value("ab");
            // The caret sits between the two letters, so a break shows as "a\nb" and a key passed
            // on leaves "ab".
            s.selected_range = {1, 1};
            return s;
        });
        std::vector<bool> shifts;
        // The callback writes to shifts, which is declared first and so outlives the subscription
        // held here.
        kui::Subscription told = w.app.subscribe<InputEvent>(
            *w.state, [&](const kui::Entity<InputState>&, const InputEvent& e, kui::App&) {
                if (e.kind == InputEvent::Kind::press_enter)
                    shifts.push_back(e.shift);
            });
        w.focus();
        const std::string what =
            std::string(c.key) + (c.only_with_shift ? ", only with shift" : "");
        // passes_on presses the key itself, so the text and the events are checked after it, and a
        // second call would press again.
        EXPECT_EQ(w.passes_on(c.key), c.passes_on) << what;
        EXPECT_EQ(w.s().text(), c.expected) << what;
        // One element means one event for the press, even where the key is passed on and the text
        // stays. The string_view compares characters; two plain char pointers would compare
        // addresses.
        EXPECT_EQ(shifts, std::vector<bool>{std::string_view(c.key) == "shift-enter"}) << what;
    }
}

// An input that cleans on Escape empties itself as one edit that undo takes back, after ending
// a composition, and the key then goes no further; any other input leaves the key to its views.
TEST(EditCommands, EscapeEmptiesAnInputThatCleansOnEscapeInsteadOfPassingOn) {
    for (const bool cleans : {false, true}) {
        for (const bool composing : {false, true}) {
            InputWindow w;
            w.open([&](InputState s) {
                return std::move(s).default_value("lap ").clean_on_escape(cleans);
            });
            w.focus();
            w.key("end");
            if (composing)
                (void)w.app.update_window(w.handle, [&](kui::Window& win, kui::App& a) {
                    win.input_handler()->replace_and_mark_text_in_range(std::nullopt, "ni",
                                                                        std::nullopt, win, a);
                });
            // Taken after the composition, so it is "lap ni" when composing and "lap " otherwise.
            // An input that keeps its text must still hold the composed letters after Escape.
            const std::string before = w.s().text();
            const std::string what =
                std::string(cleans ? "cleans" : "keeps") + (composing ? ", composing" : "");
            EXPECT_EQ(w.passes_on("escape"), !cleans) << what;
            EXPECT_FALSE(w.s().marked_range.has_value()) << what;
            EXPECT_EQ(w.s().text(), cleans ? "" : before) << what;
            w.key("secondary-z");
            // Comparing the first four bytes leaves open whether undo brings back or removes "ni".
            // On an empty text substr(0, 4) returns an empty string instead of throwing, so a
            // failed undo shows as a plain mismatch.
            EXPECT_EQ(w.s().text().substr(0, 4), "lap ") << what << ": undone";
        }
    }
}

// A disabled input keeps its text: its edit keys find no listener and reach the view around
// it, Enter tells no subscriber, and copying still works.
TEST(EditCommands, ADisabledInputLeavesItsEditKeysToTheViewsAroundIt) {
    InputWindow w;
    std::vector<std::string> reached;
    w.open([](InputState s) { return std::move(s).default_value("Lap 7"); },
           [&](kui::Entity<InputState> s) {
               // Builds a listener for any action type through its generic parameter. The name is
               // captured by value because note has returned by the time the listener runs, while
               // reached is shared by all of them.
               const auto note = [&reached](const char* name) {
                   return [&reached, name](const auto&, kui::Window&, kui::App&) {
                       reached.emplace_back(name);
                   };
               };
               return kui::into_any(kui::div()
                                        .key_context("Host")
                                        .on_action<input::Backspace>(note("input::Backspace"))
                                        .on_action<input::Paste>(note("input::Paste"))
                                        .on_action<input::Undo>(note("input::Undo"))
                                        .on_action<input::Enter>(note("input::Enter"))
                                        .on_action<input::Copy>(note("input::Copy"))
                                        .child(Input(std::move(s)).disabled(w.disabled)));
           });
    int enters = 0;
    kui::Subscription told = w.app.subscribe<InputEvent>(
        *w.state, [&](const kui::Entity<InputState>&, const InputEvent& e, kui::App&) {
            enters += e.kind == InputEvent::Kind::press_enter ? 1 : 0;
        });
    // The view reads this flag when it is built, so the draw must come between setting it and
    // pressing the keys.
    w.disabled = true;
    w.draw();
    w.focus();
    // At offset 0 a Backspace would have nothing to delete, and the text check could not tell
    // whether the input had acted on it.
    w.key("end");
    for (const char* key : {"backspace", "secondary-v", "secondary-z", "enter", "secondary-c"})
        w.key(key);
    EXPECT_EQ(w.s().text(), "Lap 7");
    EXPECT_EQ(enters, 0);
    // Comparing whole vectors checks the order of the keys pressed, that none arrived twice, and
    // that Copy is absent although the host listens for it too.
    EXPECT_EQ(reached, (std::vector<std::string>{"input::Backspace", "input::Paste", "input::Undo",
                                                 "input::Enter"}))
        << "copy is the input's own";
}

}  // namespace
}  // namespace orsolt::ui
