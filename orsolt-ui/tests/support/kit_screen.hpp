#pragma once
// Drawing a test window of the kit to a PNG under the build tree and checking its key pixels.

#include "orsolt-ui/design/design_color.hpp"

#include "support/test_app.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace orsolt::ui::testing {

// Saves the window's frame as `name` in the screenshots folder under the build tree, making the
// folder first: every test may be the first to write there. False (with the reason reported as a
// test failure) when the folder or the file cannot be written.
inline bool save_screenshot(kui::Window& window, kui::App& app, const std::string& name) {
    std::error_code error;
    std::filesystem::create_directories(ORSOLT_UI_SCREENSHOT_DIR, error);
    if (error) {
        ADD_FAILURE() << "the screenshots folder " << ORSOLT_UI_SCREENSHOT_DIR
                      << " cannot be made: " << error.message();
        return false;
    }
    auto saved =
        window.save_png((std::filesystem::path(ORSOLT_UI_SCREENSHOT_DIR) / name).string(), app);
    if (!saved)
        ADD_FAILURE() << saved.error().message;
    return saved.has_value();
}

inline kui::FrameImage shoot(kui::TestApp& test_app, kui::WindowHandle handle, const char* name) {
    test_app.draw(handle);
    kui::Window& window = test_app.window(handle);
    save_screenshot(window, test_app.app(), name);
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
