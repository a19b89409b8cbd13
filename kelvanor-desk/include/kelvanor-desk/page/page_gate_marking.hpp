#pragma once
// After a change to a page, its traces (and those of the other pages) may need new data. Marking
// the page gate queues one deferred refresh for any number of markings before it runs; a marking
// made while the refresh runs queues the next one.

#include "kelvanor-desk-model/traces/page_gate_mark.hpp"
#include "ui-framework/entity.hpp"

namespace kui {
class App;
}

namespace kelvanor::desk {

void mark_page_gate(kui::App& app);
// Marks the gate whenever a batch of trace reloads lands, and has each view that registers its
// traces hand them its page's mark; the pages call it when they are made.
void follow_reload_landings(kui::App& app);
// The deferred refresh: the next marking queues a new one, then every gated page's traces reload
// when their gate lets them.
void run_deferred_page_refresh(kui::App& app);
// The same refresh, now, leaving a queued one in place; pages that are hidden are skipped.
void refresh_pages_now(kui::App& app);
// The catch-up of a page the root view shows again: its traces refresh, their gate being open.
void refresh_shown_page(kui::App& app, kui::EntityId shown);
// After the assistant read or configured one of the page's widgets: the page's traces refresh
// for the next two seconds (longer when a hold already lasts longer), shown or hidden, each bound
// to the page's gate and reloaded now.
void keep_page_live_and_refresh(kui::App& app, kui::EntityId page);
// The traces of the view (a widget's, by the entity of the view that holds them) take `mark`, and
// the view draws again, which refreshes them as the mark lets it.
void bind_view_traces(kui::EntityId view, const traces::PageGateMark& mark, kui::App& app);
// After this update, the traces of the view (a widget that built its traces anew) take the mark
// of the page it lies on; a view on no page keeps the traces as they are.
void defer_page_gate_refresh(kui::EntityId view, kui::App& app);

}  // namespace kelvanor::desk
