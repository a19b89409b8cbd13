/*
 * Writes a window's frame into the screenshots folder and reports trouble as a non-fatal test
 * failure, so the calling test runs on and can act on the returned false.
 */
#include "support/screenshot.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

#include "ui-framework/window.hpp"

namespace kelvanor::desk::testing {

bool save_screenshot(kui::Window& window, kui::App& app, const std::string& name) {
    const std::filesystem::path folder = KELVANOR_DESK_SCREENSHOT_DIR;
    std::error_code error;
    // A folder that already exists sets no error, so repeated calls pass here.
    std::filesystem::create_directories(folder, error);
    if (error) {
        ADD_FAILURE() << "the screenshots folder " << folder
                      << " cannot be made: " << error.message();
        return false;
    }
    auto saved = window.save_png((folder / name).string(), app);
    if (!saved) {
        ADD_FAILURE() << saved.error().message;
    }
    return saved.has_value();
}

}  // namespace kelvanor::desk::testing
