#pragma once
// Observers of a window's place: they run after every change of the window's position, size,
// mode, display or scale factor, as the platform (or a test) reports it: a move, a resize,
// maximising, full screen, another screen. They run on the UI thread in the order they were added,
// for as long as the window lives.

#include <functional>

namespace kui {

class App;
class Window;

using WindowBoundsObserver = std::function<void(Window&, App&)>;

void observe_window_bounds(Window& window, WindowBoundsObserver observer);

// Framework use: a change of the window's place was reported.
void notify_window_bounds_changed(Window& window, App& app);

namespace detail {
// Framework use: the window is going away with its observers.
void forget_window_bounds_observers(const Window& window);
}  // namespace detail

}  // namespace kui
