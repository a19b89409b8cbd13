// An armed capture takes the next frame the window draws, built whole, and its pixels are read
// back on a background thread: once the frame is drawn, the UI thread runs nothing more for it.

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "elements/support.hpp"
#include "ui-framework/frame_capture.hpp"

using namespace kui;
using kui::testing::open;
using namespace std::chrono_literals;

namespace {

constexpr std::uint64_t box_key = 1;
const Bounds box{{10, 10}, {40, 20}};

Window::BoxPaint filled(std::uint32_t colour) {
    return [colour](Bounds b, Window& w, App&) { w.fill(b, rgb(colour)); };
}

// A grey window with a box the tree paints red and that may be repainted alone; counts how
// often the tree is built.
struct BoxWindow {
    explicit BoxWindow(bool platform_window = false)
        : t(TestAppOptions{.platform_windows = platform_window}) {}
    TestApp t;
    int builds = 0;
    WindowHandle h = open(t, {120, 40}, [this](Window&, App&) {
        ++builds;
        return into_any(div()
                            .size_full()
                            .relative_position()
                            .bg(rgb(0x808080))
                            .child(canvas([](Bounds b, Window& w, App& app) {
                                       w.paint_alone(box_key, b, filled(0xff0000), app);
                                   })
                                       .absolute()
                                       .left(px(box.origin.x))
                                       .top(px(box.origin.y))
                                       .w(px(box.size.width))
                                       .h(px(box.size.height))));
    });
    Window& window() { return t.window(h); }
};

void expect_next_frame_read_back(BoxWindow& f) {
    f.t.draw(f.h);
    auto delivered = std::make_shared<std::promise<CapturedWindowFrame>>();
    auto arrival = delivered->get_future();
    auto reader = std::make_shared<std::thread::id>();
    int drawn_width = 0;
    int drawn_height = 0;
    std::uint64_t drawn_frame = 0;
    const auto armed_at = std::chrono::steady_clock::now();
    capture_next_frame(f.window(), {.drawn =
                                        [&](Window& w, App&, int width, int height) {
                                            drawn_width = width;
                                            drawn_height = height;
                                            drawn_frame = w.frame_count();
                                        },
                                    .captured =
                                        [delivered, reader](CapturedWindowFrame read) {
                                            *reader = std::this_thread::get_id();
                                            delivered->set_value(std::move(read));
                                        }});
    EXPECT_EQ(arrival.wait_for(0s), std::future_status::timeout) << "no frame was drawn yet";

    // Only the box asks to be repainted blue, alone; the captured frame is built whole instead.
    f.window().repaint_alone(box_key, filled(0x0000ff));
    f.t.draw(f.h);
    EXPECT_EQ(f.builds, 2);
    EXPECT_FALSE(f.window().changed_area().has_value()) << "the whole window was repainted";

    // The test runs no queued work of the UI thread from here on.
    ASSERT_EQ(arrival.wait_for(10s), std::future_status::ready);
    CapturedWindowFrame read = arrival.get();
    EXPECT_NE(*reader, std::this_thread::get_id());
    EXPECT_EQ(read.frame, drawn_frame);
    EXPECT_EQ(read.frame, f.window().frame_count());
    EXPECT_GE(read.scene_built_at, armed_at);
    EXPECT_GE(read.captured_at, read.scene_built_at);
    EXPECT_EQ(read.image.width, drawn_width);
    EXPECT_EQ(read.image.height, drawn_height);
    const FrameImage shown = f.window().capture_frame(f.t.app());
    EXPECT_EQ(read.image.rgba, shown.rgba) << "the pixels are the frame's as painted";
    const Rgba inside = read.image.pixel(20, 20);
    EXPECT_GT(inside.r, 0.9F) << "the tree's red, not the alone repaint's blue";
    EXPECT_NEAR(read.image.pixel(5, 35).r, 0.5F, 0.02F);
}

}  // namespace

// In a headless window and in a real one, which shows the captured frame's image.
TEST(FrameCapture, TheNextFrameIsBuiltWholeAndReadBackOffTheUiThread) {
    for (const bool platform_window : {false, true}) {
        SCOPED_TRACE(platform_window ? "platform window" : "headless window");
        BoxWindow f(platform_window);
        expect_next_frame_read_back(f);
    }
}

TEST(FrameCapture, OneFrameAnswersACaptureAndAWithdrawnOneGetsNone) {
    BoxWindow f;
    f.t.draw(f.h);
    auto delivered = std::make_shared<std::atomic<int>>(0);
    const auto count = [delivered](CapturedWindowFrame) { ++*delivered; };
    const auto draw_again = [&] {
        f.window().refresh();
        f.t.draw(f.h);
        f.t.run_until_parked();
    };

    const std::uint64_t withdrawn =
        capture_next_frame(f.window(), {.drawn = {}, .captured = count});
    withdraw_frame_capture(f.window(), withdrawn);
    draw_again();
    EXPECT_EQ(delivered->load(), 0);

    capture_next_frame(f.window(), {.drawn = {}, .captured = count});
    capture_next_frame(f.window(), {.drawn = {}, .captured = count});
    draw_again();
    EXPECT_EQ(delivered->load(), 2) << "both captures armed for the frame get it";
    draw_again();
    EXPECT_EQ(delivered->load(), 2) << "later frames go to no capture";
}
