#include "kelvanor-desk-model/traces/page_gate_mark.hpp"

#include <utility>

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

}  // namespace kelvanor::desk::traces
