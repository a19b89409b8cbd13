/*
 * Swaps in a page's gate as the current one for the object's lifetime, then restores the saved
 * one.
 */
#include "kelvanor-desk/page/shown_page_gate.hpp"

#include "kelvanor-desk/page/script_reload/script_reloads.hpp"

namespace kelvanor::desk {

ShownPageGate::ShownPageGate(std::optional<kui::EntityId> page) {
    const std::optional<PageGateLookup> entry = page ? page_gate_lookup(*page) : std::nullopt;
    // With no page or no entry, installed_ stays unset, so the destructor leaves the current gate
    // alone.
    if (!entry)
        return;
    saved_ = page_gate_swap_current(entry->gate);
    installed_ = true;
}

ShownPageGate ShownPageGate::of_view(kui::EntityId view, const kui::App& app) {
    return ShownPageGate(owner_page(view, app));
}

ShownPageGate::~ShownPageGate() {
    if (installed_)
        page_gate_restore(std::move(saved_));
}

}  // namespace kelvanor::desk
