#pragma once
// After a change to a page, its traces (and those of the other pages) may need new data. Marking
// the page gate queues one deferred refresh for any number of markings before it runs; a marking
// made while the refresh runs queues the next one.

#include "ui-framework/entity.hpp"

namespace kui {
class App;
}

namespace kelvanor::desk {

void mark_page_gate(kui::App& app);
// Marks the gate whenever a batch of trace reloads lands; the pages call it when they are made.
void follow_reload_landings(kui::App& app);
// The deferred refresh: the next marking queues a new one, then every gated page's traces reload
// when their gate lets them.
void run_deferred_page_refresh(kui::App& app);
// The same refresh, now, leaving a queued one in place; pages that are hidden are skipped.
void refresh_pages_now(kui::App& app);
// The catch-up of a page the root view shows again: its traces refresh, their gate being open.
void refresh_shown_page(kui::App& app, kui::EntityId shown);

}  // namespace kelvanor::desk
