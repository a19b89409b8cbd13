// The caret's blink on a test clock: it starts with the focus, flips every 500 ms, holds while
// typing and blinks on 300 ms after the last key, and a step left over from before a stop only
// shows the caret.

#include "input/input_fixture.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace orsolt::ui {
namespace {

using std::chrono::milliseconds;
using testing::InputWindow;

TEST(BlinkCursor, TheCaretBlinksFromTheFocusOnAndHoldsWhileTyping) {
    InputWindow w;
    w.open([](InputState s) { return std::move(s).default_value("abc"); });
    const auto shown = [&] { return w.s().blink_cursor.caret_shown(); };
    EXPECT_FALSE(w.s().blink_cursor.visible);
    EXPECT_FALSE(w.s().blink_cursor.timer);

    w.focus();
    EXPECT_TRUE(shown());
    w.t.advance_clock(milliseconds(500));
    EXPECT_FALSE(shown());
    w.t.advance_clock(milliseconds(500));
    EXPECT_TRUE(shown());

    // Three keys 100 ms apart keep the caret steady; it goes 300 ms after the last.
    for (int i = 0; i < 3; ++i) {
        w.type("x");
        w.t.advance_clock(milliseconds(100));
        EXPECT_TRUE(shown()) << "key " << i;
    }
    w.t.advance_clock(milliseconds(150));
    EXPECT_TRUE(shown());
    w.t.advance_clock(milliseconds(60));
    EXPECT_FALSE(shown());
    w.t.advance_clock(milliseconds(500));
    EXPECT_TRUE(shown());
}

// A key that neither types nor moves anything (a function key) holds the caret as well.
TEST(BlinkCursor, AnyKeyTheFieldHearsHoldsTheCaret) {
    InputWindow w;
    w.open([](InputState s) { return std::move(s).default_value("abc"); });
    const auto shown = [&] { return w.s().blink_cursor.caret_shown(); };
    w.focus();
    w.t.advance_clock(milliseconds(500));
    ASSERT_FALSE(shown());
    w.key("f5");
    EXPECT_TRUE(shown());
    EXPECT_EQ(w.s().text(), "abc");
    w.t.advance_clock(milliseconds(310));
    EXPECT_FALSE(shown()) << "and blinks on after the pause";
}

TEST(BlinkCursor, AFocusedInputBlinksAgainWhenItsWindowComesToTheFront) {
    InputWindow w;
    w.open([](InputState s) { return std::move(s).default_value("abc"); });
    w.focus();
    const auto activate = [&](bool active) {
        (void)w.app.update_window(w.handle,
                                  [&](kui::Window& win, kui::App&) { win.set_active(active); });
    };
    activate(false);
    w.update([](InputState& s, kui::Window&, auto& cx) { s.blink_cursor.stop(cx); });
    w.t.advance_clock(milliseconds(600));
    const std::size_t stopped = w.s().blink_cursor.epoch;
    activate(true);
    EXPECT_NE(w.s().blink_cursor.epoch, stopped);
    EXPECT_TRUE(w.s().blink_cursor.timer);
    // An input without the focus stays still.
    w.update([](InputState& s, kui::Window& win, auto& cx) {
        s.blink_cursor.stop(cx);
        win.blur();
    });
    activate(false);
    activate(true);
    EXPECT_EQ(w.s().blink_cursor.epoch, 0u);
}

TEST(BlinkCursor, AStepLeftFromBeforeAStopOnlyShowsTheCaret) {
    InputWindow w;
    w.open([](InputState s) { return std::move(s).default_value("abc"); });
    w.focus();
    w.t.advance_clock(milliseconds(500));
    ASSERT_FALSE(w.s().blink_cursor.caret_shown());
    w.update(
        [](InputState& s, kui::Window&, kui::Context<InputState>& cx) { s.blink_cursor.stop(cx); });
    w.t.advance_clock(milliseconds(500));
    EXPECT_TRUE(w.s().blink_cursor.visible);
    EXPECT_FALSE(w.s().blink_cursor.timer);
    w.t.advance_clock(milliseconds(2000));
    EXPECT_TRUE(w.s().blink_cursor.visible);
}

TEST(BlinkCursor, AReleasedInputLetsItsPendingStepPassQuietly) {
    InputWindow w;
    w.open([](InputState s) { return std::move(s).default_value("abc"); });
    w.focus();
    w.update([](InputState& s, kui::Window&, kui::Context<InputState>&) {
        ASSERT_TRUE(s.blink_cursor.timer);
    });
    {
        kui::App::UpdateScope scope(w.app);
        w.window().remove_window();
    }
    w.state.reset();
    w.host.reset();
    w.t.advance_clock(milliseconds(1000));
}

}  // namespace
}  // namespace orsolt::ui
