// An input that times itself measures its first layout and a new document's first highlight.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "input/input_fixture.hpp"

namespace orsolt::ui {
namespace {

using Ctx = kui::Context<InputState>;

// Each figure is measured once, on the app's clock (the tests' clock stands still while a frame
// is drawn); an input that does not time itself measures nothing.
TEST(InputTiming, ATimedInputMeasuresItsFirstLayoutAndFirstHighlightOnce) {
    for (const bool timing : {false, true}) {
        SCOPED_TRACE(timing ? "timed" : "not timed");
        testing::InputWindow w;
        w.open([&](InputState s) {
            s = std::move(s).code_editor("lua").default_value("local lap = 1\n");
            s.timing = timing;
            return s;
        });
        const std::optional<std::uint64_t> first =
            timing ? std::optional<std::uint64_t>(0) : std::nullopt;
        EXPECT_EQ(w.s().layout_duration_us, first);
        EXPECT_EQ(w.s().highlight_duration_us, first);
        if (!timing)
            continue;

        // A new document is highlighted afresh and laid out again, and neither is measured.
        w.update([](InputState& s, kui::Window& win, Ctx& cx) {
            s.layout_duration_us = 7;
            s.highlight_duration_us = 9;
            s.set_value("local sector = 2\n", win, cx);
        });
        w.draw();
        EXPECT_TRUE(w.s().highlighting->highlighter().parse_complete());
        EXPECT_EQ(w.s().layout_duration_us, 7U);
        EXPECT_EQ(w.s().highlight_duration_us, 9U);
    }
}

}  // namespace
}  // namespace orsolt::ui
