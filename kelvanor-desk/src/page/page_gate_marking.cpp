#include "kelvanor-desk/page/page_gate_marking.hpp"

#include "kelvanor-desk/page/page_gate.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"

namespace kelvanor::desk {

void mark_page_gate(kui::App& app) {
    if (page_gate_request_refresh())
        app.defer([](kui::App& a) { run_deferred_page_refresh(a); });
}

void run_deferred_page_refresh(kui::App& app) {
    page_gate_begin_refresh_pass();
    refresh_pages_now(app);
}

void refresh_pages_now(kui::App& app) {
    for (const auto& entry : page_gate_pages()) {
        if (auto page = entry.page.upgrade())
            page->read(app).refresh_traces(app);
    }
}

}  // namespace kelvanor::desk
