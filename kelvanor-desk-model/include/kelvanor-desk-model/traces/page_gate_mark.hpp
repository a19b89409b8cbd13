#pragma once
// The mark of the page whose rows are being built on the UI thread. A page build installs its
// page's mark while it runs; every trace built meanwhile takes it, and a trace whose mark is not
// released and past its deadline (a hidden page) leaves its refreshes for later.

#include "kelvanor-desk-model/traces/channel_trace.hpp"

#include <memory>

namespace kelvanor::desk::traces {

using PageGateMark = std::shared_ptr<RefreshDeadline>;

// None while no page refresh has installed one.
PageGateMark current_page_gate_mark();
// Makes `mark` the current one and gives back the one it replaces.
PageGateMark install_page_gate_mark(PageGateMark mark);

// Whether `mark` holds refreshes back at `now_ms`: present, not released, deadline reached.
bool page_gate_expired(const PageGateMark& mark, std::uint64_t now_ms);

}  // namespace kelvanor::desk::traces
