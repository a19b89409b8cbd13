#pragma once
// Observers of a window's activation: they run after the window became the active window or
// stopped being it, as the platform (or a test) reports it. They run on the UI thread in the
// order they were added, for as long as the window lives.

#include <functional>

namespace kui {

class App;
class Window;

using WindowActivationObserver = std::function<void(Window&, App&)>;

void observe_window_activation(Window& window, WindowActivationObserver observer);

// Framework use: the window's activation changed.
void notify_window_activation_changed(Window& window, App& app);

namespace detail {
// Framework use: the window is going away with its observers.
void forget_window_activation_observers(const Window& window);
}  // namespace detail

}  // namespace kui
