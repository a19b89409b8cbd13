#include "kelvanor-desk/page/page_gate.hpp"

#include <chrono>
#include <unordered_map>

namespace kelvanor::desk {

namespace {

struct PageGateEntry {
    PageGateHandle gate;
    PageRef page;
};

struct PageGateRegistry {
    std::unordered_map<kui::EntityId, PageGateEntry> gated_pages;
    std::optional<kui::EntityId> active_page;
};

// Per thread: only the UI thread registers pages, so no lock is needed.
PageGateRegistry& registry() {
    thread_local PageGateRegistry instance;
    return instance;
}

PageGateHandle& current_slot() {
    thread_local PageGateHandle slot;
    return slot;
}

// Whether the entry named a page that has since been released (an entry registered without a
// page names none).
bool page_released(const PageGateEntry& entry) {
    return entry.page.id() != 0 && entry.page.is_released();
}

// A released page's entry goes with it, taking the registry's handle on its gate; traces that
// outlive the page keep theirs. `keep` is the page being registered, whose entry is judged there.
void forget_released_pages(PageGateRegistry& gates, kui::EntityId keep) {
    std::erase_if(gates.gated_pages, [keep](const auto& entry) {
        return entry.first != keep && page_released(entry.second);
    });
}

}  // namespace

std::uint64_t page_gate_clock_ms() {
    using Clock = std::chrono::steady_clock;
    static const Clock::time_point start = Clock::now();
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

void PageGate::hold_until(std::uint64_t until_ms) {
    std::atomic<std::uint64_t>& hold = mark_->deadline_ms;
    std::uint64_t current = hold.load();
    while (current < until_ms && !hold.compare_exchange_weak(current, until_ms)) {
    }
}

PageGateHandle page_gate_register(kui::EntityId page, const PageRef& page_ref) {
    PageGateRegistry& gates = registry();
    forget_released_pages(gates, page);
    // An entry whose page was released belongs to another page that had the same id (in an
    // app that has ended); it is replaced.
    if (auto found = gates.gated_pages.find(page);
        found != gates.gated_pages.end() &&
        !(found->second.page.is_released() && !page_ref.is_released()))
        return found->second.gate;
    const bool active = gates.active_page == page;
    auto gate = std::make_shared<PageGate>(active);
    gates.gated_pages.insert_or_assign(page, PageGateEntry{.gate = gate, .page = page_ref});
    return gate;
}

std::optional<PageGateLookup> page_gate_lookup(kui::EntityId page) {
    const PageGateRegistry& gates = registry();
    auto found = gates.gated_pages.find(page);
    if (found == gates.gated_pages.end())
        return std::nullopt;
    return PageGateLookup{.gate = found->second.gate, .page = found->second.page};
}

std::vector<PageGateLookup> page_gate_pages() {
    std::vector<PageGateLookup> pages;
    for (const auto& [id, entry] : registry().gated_pages)
        if (!page_released(entry))
            pages.push_back(PageGateLookup{.gate = entry.gate, .page = entry.page});
    return pages;
}

void page_gate_unregister(kui::EntityId page) {
    registry().gated_pages.erase(page);
}

PageGateActivation page_gate_set_active(std::optional<kui::EntityId> page) {
    PageGateRegistry& gates = registry();
    if (gates.active_page == page)
        return {};
    gates.active_page = page;
    PageGateActivation activation{.changed = true, .switched_on = std::nullopt};
    for (auto& [id, entry] : gates.gated_pages) {
        const bool active = page == id;
        const bool was_active = entry.gate->set_page_active(active);
        if (active && !was_active)
            activation.switched_on = id;
    }
    return activation;
}

PageGateHandle page_gate_swap_current(PageGateHandle gate) {
    PageGateHandle previous = std::move(current_slot());
    page_gate_restore(std::move(gate));
    return previous;
}

void page_gate_restore(PageGateHandle saved) {
    // The traces built from now on take this gate's mark, or none outside a page build.
    (void)traces::install_page_gate_mark(saved ? saved->trace_mark() : nullptr);
    current_slot() = std::move(saved);
}

PageGateScope::PageGateScope(kui::EntityId page, const PageRef& page_ref)
    : saved_(page_gate_swap_current(page_gate_register(page, page_ref))) {}

}  // namespace kelvanor::desk
