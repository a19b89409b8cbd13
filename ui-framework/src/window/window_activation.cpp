#include "ui-framework/window_activation.hpp"

#include <unordered_map>
#include <vector>

namespace kui {
namespace {

// Kept beside the windows, as the observers of their place are; UI thread only.
std::unordered_map<const Window*, std::vector<WindowActivationObserver>>& activation_observers() {
    static std::unordered_map<const Window*, std::vector<WindowActivationObserver>> table;
    return table;
}

}  // namespace

void observe_window_activation(Window& window, WindowActivationObserver observer) {
    activation_observers()[&window].push_back(std::move(observer));
}

void notify_window_activation_changed(Window& window, App& app) {
    const auto found = activation_observers().find(&window);
    if (found == activation_observers().end())
        return;
    // A copy: an observer may add another, which sees the next change.
    const std::vector<WindowActivationObserver> current = found->second;
    for (const WindowActivationObserver& observer : current)
        observer(window, app);
}

namespace detail {
void forget_window_activation_observers(const Window& window) {
    activation_observers().erase(&window);
}
}  // namespace detail

}  // namespace kui
