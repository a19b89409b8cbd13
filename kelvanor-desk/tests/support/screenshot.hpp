#pragma once
// Saving a test window's frame as a PNG in the desktop program's screenshots folder under the
// build tree, to look at.

#include <string>

namespace kui {
class App;
class Window;
}  // namespace kui

namespace kelvanor::desk::testing {

// Saves the window's frame as `name`, making the folder first: every test may be the first to
// write there. False (with the reason reported as a test failure) when the folder or the file
// cannot be written.
bool save_screenshot(kui::Window& window, kui::App& app, const std::string& name);

}  // namespace kelvanor::desk::testing
