/*
 * Wraps a container so that its focus handle is entered in an app-wide map, and finds the trap
 * that holds the focus. focus_trap builds the element, its request_layout registers the handle
 * under the window's current element id, and active_trap later searches the map. The manager must
 * be an app global before either runs; otherwise both end in a fatal error. The map holds weak
 * handles, so being registered does not keep a handle alive.
 */
#include "orsolt-ui/focus_trap/focus_trap.hpp"

#include "ui-framework/fatal.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/window.hpp"

#include <random>

namespace orsolt::ui {

std::size_t FocusTrapKeyHash::operator()(const kui::GlobalElementId& id) const {
    std::size_t h = id.hash();
    // The seed is drawn once per manager, so the same id can hash differently in another manager
    // or run; nothing may rely on the map's order.
    return h ^ (seed + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
}

FocusTrapManager::FocusTrapManager()
    : traps_(0, FocusTrapKeyHash{static_cast<std::size_t>(std::random_device{}())}) {}

// Runs at each layout, so an id seen before just gets its handle replaced. The sweep then drops
// entries whose handles are gone; the new one survives it because the caller still holds the
// handle.
void FocusTrapManager::register_trap(const kui::GlobalElementId& id,
                                     const kui::FocusHandle& handle) {
    traps_.insert_or_assign(id, handle.downgrade());
    std::erase_if(traps_, [](const auto& entry) { return !entry.second.upgrade(); });
}

std::optional<kui::FocusHandle> FocusTrapManager::active_trap(kui::Window& window, kui::App& app) {
    const auto* manager = app.try_global<FocusTrapManager>();
    if (!manager)
        kui::fatal("BUG: the focus trap manager is missing; initialise the widget kit first.");
    for (const auto& [id, weak] : manager->traps_) {
        // A handle can have died since the last registration swept the map, so the upgrade may
        // come back empty.
        auto handle = weak.upgrade();
        if (handle && handle->contains_focused(window))
            return handle;
    }
    return std::nullopt;
}

FocusTrapElement::FocusTrapElement(kui::AnyElement container, kui::SharedString id,
                                   kui::FocusHandle focus_handle)
    : container_(std::move(container)),
      focus_handle_(std::move(focus_handle)),
      id_(std::move(id)) {}

kui::LayoutId FocusTrapElement::request_layout(kui::Window& window, kui::App& app) {
    if (!app.has_global<FocusTrapManager>())
        kui::fatal("BUG: the focus trap manager is missing; initialise the widget kit first.");
    // The window has pushed this element's id, so the current path names the trap.
    app.global_mut<FocusTrapManager>().register_trap(window.current_global_id(), focus_handle_);
    return container_.request_layout(window, app);
}

void FocusTrapElement::prepaint(kui::Bounds, kui::Window& window, kui::App& app) {
    container_.prepaint(window, app);
}

void FocusTrapElement::paint(kui::Bounds, kui::Window& window, kui::App& app) {
    container_.paint(window, app);
}

FocusTrapElement focus_trap(kui::Div container, kui::SharedString id,
                            const kui::FocusHandle& focus_handle) {
    // The container tracks the same handle that gets registered; with two different ones,
    // contains_focused would not answer for this container.
    return FocusTrapElement(kui::into_any(std::move(container).track_focus(focus_handle)),
                            std::move(id), focus_handle);
}

}  // namespace orsolt::ui
