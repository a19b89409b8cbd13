#pragma once
// Drawing a test window of the kit to a PNG under the build tree and checking its key pixels.

#include "orsolt-ui/design/design_color.hpp"

#include "ui-framework/test_app.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace orsolt::ui::testing {

inline kui::FrameImage shoot(kui::TestApp& test_app, kui::WindowHandle handle, const char* name) {
    test_app.draw(handle);
    kui::Window& window = test_app.window(handle);
    std::filesystem::create_directories(ORSOLT_UI_SCREENSHOT_DIR);
    EXPECT_TRUE(window.save_png((std::filesystem::path(ORSOLT_UI_SCREENSHOT_DIR) / name).string(),
                                test_app.app()));
    return window.capture_frame(test_app.app());
}

inline void expect_rgb(const kui::FrameImage& frame, int x, int y, kui::Rgba want,
                       double tolerance = 0.02) {
    kui::Rgba got = frame.pixel(x, y);
    EXPECT_NEAR(got.r, want.r, tolerance) << "at " << x << "," << y;
    EXPECT_NEAR(got.g, want.g, tolerance) << "at " << x << "," << y;
    EXPECT_NEAR(got.b, want.b, tolerance) << "at " << x << "," << y;
}

inline void expect_token(const kui::FrameImage& frame, int x, int y, kui::Hsla token) {
    expect_rgb(frame, x, y, kui::to_rgba(token));
}

}  // namespace orsolt::ui::testing
