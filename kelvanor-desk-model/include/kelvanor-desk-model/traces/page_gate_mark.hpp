#pragma once
// The mark of the page whose rows are being built on the UI thread. A page build installs its
// page's mark while it runs; every trace built meanwhile takes it, and a trace whose mark is not
// released and past its deadline (a hidden page) leaves its refreshes for later. An owner built
// earlier takes the current mark through a deferred page-gate refresh.

#include "kelvanor-desk-model/traces/channel_trace.hpp"

#include <memory>

#include "ui-framework/entity.hpp"

namespace kui {
class App;
}

namespace kelvanor::desk::traces {

using PageGateMark = std::shared_ptr<RefreshDeadline>;

// None while no page refresh has installed one.
PageGateMark current_page_gate_mark();
// Makes `mark` the current one and gives back the one it replaces.
PageGateMark install_page_gate_mark(PageGateMark mark);

// Whether `mark` holds refreshes back at `now_ms`: present, not released, deadline reached.
bool page_gate_expired(const PageGateMark& mark, std::uint64_t now_ms);

// Later on the UI thread, every trace of the registered channel owner `owner` takes the current
// mark (ChannelTrace::set_page_gate); nothing when the owner is gone by then.
void defer_page_gate_refresh(kui::App& app, kui::EntityId owner);

}  // namespace kelvanor::desk::traces
