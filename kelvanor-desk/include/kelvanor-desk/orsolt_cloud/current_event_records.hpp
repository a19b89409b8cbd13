#pragma once
// A team's current events as the cloud sent them, and what the Current Event tab draws of each:
// the records are what the offline cache keeps across runs, and the drawn form is built from them
// in one place, whether they came from the cloud now or from the cache.

#include "kelvanor-desk/orsolt_cloud/managed_downloads.hpp"

namespace kelvanor::desk {

// A listed event, its details not loaded yet: only its summary.
CachedCurrentEvent listed_current_event(const catalog::EventSummary& event);

// The event's details with the first pages of its track definitions and reference laps.
void take_event_details(CachedCurrentEvent& event, catalog::EventDetail detail,
                        catalog::TrackDefinitionPage track_definitions, catalog::LapPage laps);

// A further page of the event's track definitions (or laps) joins those loaded: the items not
// held yet, in page order, and the page's next cursor. A page of another revision than the one
// held leaves the revision empty, since the list now mixes them.
void add_event_page(CachedCurrentEvent& event, const catalog::TrackDefinitionPage& page);
void add_event_page(CachedCurrentEvent& event, const catalog::LapPage& page);

// What the tab draws of the event's records.
CurrentEventDetail current_event_detail(const CurrentEventRecords& records);

}  // namespace kelvanor::desk
