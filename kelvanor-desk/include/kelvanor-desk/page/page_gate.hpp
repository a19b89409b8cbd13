#pragma once
// The page gate lets the channel traces of pages that are not shown skip their refresh work.
// Every live telemetry page has one shared gate; each trace of the page keeps a handle on it and
// decides from the handle alone whether its page is visible: while the page is the active (shown)
// one, or until the hold that reading data from one of its widgets set has passed.
//
// The registry of gates is per thread and used on the UI thread only. It never starts work:
// refresh requests coalesce into one pending pass, which the page runs later.

#include "kelvanor-desk-model/traces/page_gate_mark.hpp"
#include "ui-framework/entity.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace kelvanor::desk {

class TelemetryPage;

// Milliseconds on a monotonic clock since a process-wide start taken on first use.
std::uint64_t page_gate_clock_ms();

// How long reading data from a hidden page's widget keeps its traces refreshing.
inline constexpr std::uint64_t page_gate_hold_ms = 2000;

// The visibility of one page, shared by the registry and every trace of the page. Its state is
// the mark the page's traces hold (traces::PageGateMark): the mark is released while the page is
// the active one, and its deadline is the end of the hold, so that a trace tests its page's
// visibility from the mark alone.
class PageGate {
  public:
    explicit PageGate(bool page_active) : mark_(std::make_shared<traces::RefreshDeadline>()) {
        mark_->released.store(page_active);
    }

    bool page_active() const { return mark_->released.load(); }
    std::uint64_t hold_until_ms() const { return mark_->deadline_ms.load(); }

    // Visible while the page is active, or while `now_ms` is before the hold's end.
    bool is_visible(std::uint64_t now_ms) const {
        return page_active() || now_ms < hold_until_ms();
    }
    bool is_visible() const { return is_visible(page_gate_clock_ms()); }

    // Raises the hold to `until_ms`; a later hold is never shortened.
    void hold_until(std::uint64_t until_ms);
    // Keeps the page visible for `page_gate_hold_ms` from now.
    void hold_from_now() { hold_until(page_gate_clock_ms() + page_gate_hold_ms); }

    // Switches the flag; returns whether it was on before.
    bool set_page_active(bool active) { return mark_->released.exchange(active); }

    // The mark each trace built for the page takes.
    const traces::PageGateMark& trace_mark() const { return mark_; }

  private:
    traces::PageGateMark mark_;
};

using PageGateHandle = std::shared_ptr<PageGate>;
using PageRef = kui::WeakEntity<TelemetryPage>;

struct PageGateLookup {
    PageGateHandle gate;
    PageRef page;
};

// Gives the page a gate (its first registration's weak reference is kept) and returns it. A page
// registered while it is the active one starts visible.
PageGateHandle page_gate_register(kui::EntityId page, const PageRef& page_ref);
std::optional<PageGateLookup> page_gate_lookup(kui::EntityId page);
// Every registered page, in no particular order.
std::vector<PageGateLookup> page_gate_pages();
// Drops the page's entry when its entity is released; traces may keep their handle.
void page_gate_unregister(kui::EntityId page);

struct PageGateActivation {
    bool changed = false;
    std::optional<kui::EntityId> switched_on;  // the page whose gate this call turned on
};

// Records the shown page (none: no page). Does nothing when it is the one already recorded;
// otherwise every gate is switched to whether its page is the shown one.
PageGateActivation page_gate_set_active(std::optional<kui::EntityId> page);

// The gate of the page whose rows are being built; traces made during the build take its mark
// (the slot of traces::current_page_gate_mark follows this one).
PageGateHandle page_gate_swap_current(PageGateHandle gate);
void page_gate_restore(PageGateHandle saved);

// Holds a page's gate in the current slot for the duration of a row build; nested builds put the
// outer page's gate back when they end.
class PageGateScope {
  public:
    PageGateScope(kui::EntityId page, const PageRef& page_ref);
    ~PageGateScope() { page_gate_restore(std::move(saved_)); }
    PageGateScope(const PageGateScope&) = delete;
    PageGateScope& operator=(const PageGateScope&) = delete;

  private:
    PageGateHandle saved_;
};

}  // namespace kelvanor::desk
