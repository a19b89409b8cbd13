#include "kelvanor-desk/events/script_choice.hpp"

#include <gtest/gtest.h>

#include "orsolt-ui/init.hpp"
#include "support/test_app.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {
namespace {

struct Host {
    ScriptChoice choice;
    kui::AnyElement render(kui::Window& window, kui::Context<Host>& cx) {
        return kui::into_any(
            kui::div().bg(kui::black()).size_full().child(choice.render(window, cx)));
    }
};

// Rows of the frame holding anything but the background.
int drawn_rows(const kui::FrameImage& frame) {
    int rows = 0;
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            const kui::Rgba p = frame.pixel(x, y);
            if (p.r + p.g + p.b > 0.1) {
                ++rows;
                break;
            }
        }
    }
    return rows;
}

TEST(ScriptChoice, LongTextsStayOnOneLineEach) {
    kui::TestApp t;
    orsolt::ui::init(t.app());
    const std::string words = "brake zone detector with a long declared name ";
    const ScriptChoice choice{.script_name = words + words + words, .label = words + words + words};
    auto window = t.open_window<Host>(
        {80, 200}, [&](kui::Window&, kui::Context<Host>&) { return Host{choice}; });
    t.window(window).set_rem_size(14);
    t.draw(window);
    const kui::FrameImage frame = t.window(window).capture_frame(t.app());
    // Two lines of text (about 20 and 16 px) and the gap: far from the rows that
    // nine words a line would wrap into.
    EXPECT_GT(drawn_rows(frame), 10);
    EXPECT_LT(drawn_rows(frame), 50);
}

}  // namespace
}  // namespace kelvanor::desk
