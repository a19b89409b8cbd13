#pragma once
// How wide the channel configuration's name column must be for the fifteen standard channels.

namespace kui {
class App;
class Window;
}  // namespace kui

namespace kelvanor::desk {

// The width in window pixels of the widest standard channel name ("Speed" ... "Vertical G"),
// each set in the body type at the window's text size, as the form's other columns are measured.
float widest_standard_channel_name(const kui::Window& window, kui::App& app);

}  // namespace kelvanor::desk
