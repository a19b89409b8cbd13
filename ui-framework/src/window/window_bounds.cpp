#include "ui-framework/window_bounds.hpp"

#include <unordered_map>
#include <vector>

namespace kui {
namespace {

// Kept beside the windows, so that observing a window's place costs the windows nothing; UI
// thread only.
std::unordered_map<const Window*, std::vector<WindowBoundsObserver>>& observers() {
    static std::unordered_map<const Window*, std::vector<WindowBoundsObserver>> table;
    return table;
}

}  // namespace

void observe_window_bounds(Window& window, WindowBoundsObserver observer) {
    observers()[&window].push_back(std::move(observer));
}

void notify_window_bounds_changed(Window& window, App& app) {
    const auto found = observers().find(&window);
    if (found == observers().end())
        return;
    // A copy: an observer may add another, which sees the next change.
    const std::vector<WindowBoundsObserver> current = found->second;
    for (const WindowBoundsObserver& observer : current)
        observer(window, app);
}

namespace detail {
void forget_window_bounds_observers(const Window& window) {
    observers().erase(&window);
}
}  // namespace detail

}  // namespace kui
