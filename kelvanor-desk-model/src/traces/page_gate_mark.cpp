#include "kelvanor-desk-model/traces/page_gate_mark.hpp"

#include "kelvanor-desk-model/traces/reload/channel_owner.hpp"

#include "ui-framework/app.hpp"

namespace kelvanor::desk::traces {

namespace {

// Page refreshes run on the UI thread only, so the slot is per thread.
thread_local PageGateMark current_mark;

}  // namespace

PageGateMark current_page_gate_mark() {
    return current_mark;
}

PageGateMark install_page_gate_mark(PageGateMark mark) {
    return std::exchange(current_mark, std::move(mark));
}

bool page_gate_expired(const PageGateMark& mark, std::uint64_t now_ms) {
    return mark && mark->lapsed(now_ms);
}

void defer_page_gate_refresh(kui::App& app, kui::EntityId owner) {
    app.defer([owner](kui::App& a) {
        if (!a.has_global<ChannelOwnerRegistry>())
            return;
        const auto& owners = a.global<ChannelOwnerRegistry>().owners;
        const auto found = owners.find(owner);
        if (found == owners.end() || found->second->gone())
            return;
        const ChannelOwnerHandle handle = found->second;  // the visit may change the registry
        const PageGateMark mark = current_page_gate_mark();
        for (std::size_t index = 0;; ++index) {
            const bool visited = handle->visit_trace(
                index, [&](ChannelTrace& trace, kui::App&) { trace.set_page_gate(mark); }, a);
            if (!visited)
                return;
        }
    });
}

}  // namespace kelvanor::desk::traces
