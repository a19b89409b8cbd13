#include "kelvanor-desk/page/page_gate_marking.hpp"

#include "kelvanor-desk-model/traces/reload/channel_owner.hpp"
#include "kelvanor-desk-model/traces/reload/reload_landing.hpp"
#include "kelvanor-desk/page/page_gate.hpp"
#include "kelvanor-desk/page/script_reload/script_reloads.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"

namespace kelvanor::desk {

namespace {

// Whether a refresh is queued with this app. Kept by the app rather than by the thread, so an app
// that ends with a refresh still queued leaves nothing behind for the next one.
struct PendingPageRefresh {
    bool pending = false;
};

bool& refresh_pending(kui::App& app) {
    if (!app.has_global<PendingPageRefresh>())
        app.set_global(PendingPageRefresh{});
    return app.global_mut<PendingPageRefresh>().pending;
}

}  // namespace

void mark_page_gate(kui::App& app) {
    bool& pending = refresh_pending(app);
    if (pending)
        return;
    pending = true;
    app.defer([](kui::App& a) { run_deferred_page_refresh(a); });
}

namespace {

// A view that registered its traces takes its page's mark at once, before any refresh pass.
void assign_owner_page_gate(kui::EntityId owner, kui::App& app) {
    const auto page = owner_page(owner, app);
    const auto entry = page ? page_gate_lookup(*page) : std::nullopt;
    if (entry)
        bind_view_traces(owner, entry->gate->trace_mark(), app);
}

}  // namespace

void follow_reload_landings(kui::App& app) {
    if (!reload_landings_heard(app))
        listen_for_reload_landings(app, mark_page_gate);
    traces::channel_owner_registry(app).assign_page_gate = assign_owner_page_gate;
}

void run_deferred_page_refresh(kui::App& app) {
    refresh_pending(app) = false;
    refresh_pages_now(app);
}

void refresh_pages_now(kui::App& app) {
    // A hidden page skips the pass: its traces catch up when it is shown again.
    for (const auto& entry : page_gate_pages()) {
        if (!entry.gate->is_visible())
            continue;
        if (auto page = entry.page.upgrade())
            page->read(app).refresh_traces(entry.gate->trace_mark(), app);
    }
}

void bind_view_traces(kui::EntityId view, const traces::PageGateMark& mark, kui::App& app) {
    if (!app.has_global<traces::ChannelOwnerRegistry>())
        return;
    const auto& owners = app.global<traces::ChannelOwnerRegistry>().owners;
    const auto found = owners.find(view);
    if (found == owners.end())
        return;
    const traces::ChannelOwnerHandle owner = found->second;
    const auto bind = [&mark](traces::ChannelTrace& trace, kui::App&) {
        trace.set_page_gate(mark);
    };
    for (std::size_t index = 0; owner->visit_trace(index, bind, app); ++index) {
    }
    app.notify(view);
}

void defer_page_gate_refresh(kui::EntityId view, kui::App& app) {
    app.defer([view](kui::App& a) {
        for (const PageGateLookup& entry : page_gate_pages()) {
            const auto page = entry.page.upgrade();
            if (page && page->read(a).holds_widget_view(view, a))
                return bind_view_traces(view, entry.gate->trace_mark(), a);
        }
    });
}

void keep_page_live_and_refresh(kui::App& app, kui::EntityId page) {
    const auto entry = page_gate_lookup(page);
    if (!entry)
        return;
    entry->gate->hold_from_now();
    if (auto live = entry->page.upgrade())
        live->read(app).refresh_traces(entry->gate->trace_mark(), app);
}

void refresh_shown_page(kui::App& app, kui::EntityId shown) {
    const auto entry = page_gate_lookup(shown);
    if (!entry)
        return;
    if (auto page = entry->page.upgrade())
        page->read(app).refresh_traces(entry->gate->trace_mark(), app);
}

}  // namespace kelvanor::desk
