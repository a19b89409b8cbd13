#pragma once
// The Current Event tab's "Track Definitions" and "Reference laps" sections, side by side: a
// card for each resource of the event that the cloud gave, with the resource's import action,
// one placeholder row for each id the event names that no loaded resource has once every page
// is in, and the "Load more" that asks for a list's next page.

#include "kelvanor-desk/orsolt_cloud/managed_downloads.hpp"

#include "kelvanor-application/records/cloud_catalog/catalog_resources.hpp"

#include "ui-framework/element.hpp"
#include "ui-framework/entity.hpp"

#include <cstddef>
#include <string>
#include <unordered_set>
#include <vector>

namespace kui {
class Window;
class App;
}  // namespace kui

namespace kelvanor::desk {

class OrsoltCloud;

// What a card shows of a loaded resource.
EventResourceItem event_resource_item(
    const application::records::cloud_catalog::TrackDefinitionSummary& track_definition);
EventResourceItem event_resource_item(const application::records::cloud_catalog::LapSummary& lap);

// A further page of the event's resources joins the list: the items not listed yet, in page
// order, and the page's next cursor (none once the last page came).
template <typename Page>
void append_event_resource_page(EventResourceList& list, const Page& page) {
    std::unordered_set<std::string> listed;
    for (const EventResourceItem& item : list.items) {
        listed.insert(item.id);
    }
    for (const auto& item : page.items) {
        if (listed.insert(item.id).second) {
            list.items.push_back(event_resource_item(item));
        }
    }
    list.next_cursor = page.next_cursor;
}

// The ids an event names with the first page of those resources the cloud gave.
template <typename Page>
EventResourceList event_resource_list(const std::vector<std::string>& ids, const Page& page) {
    EventResourceList list{.ids = ids, .items = {}, .next_cursor = {}};
    append_event_resource_page(list, page);
    return list;
}

// How many of the named ids no loaded resource has, each counted as often as it is named; none
// while more pages may hold them, or when the event names none.
std::size_t unavailable_resource_count(const EventResourceList& list);

// A resource the event names without its record: the title over the secondary text, no actions.
kui::AnyElement render_unavailable_resource_row(std::string title, std::string secondary);

// The key of a further page's load of the event's list of `kind` in the loads in flight:
// "{event id}:TrackDefinition" or "{event id}:Lap".
std::string event_resource_load_key(const std::string& event_id, ManagedResourceKind kind);

kui::AnyElement render_event_resource_sections(const kui::Entity<OrsoltCloud>& cloud,
                                               const OrsoltCloud& state,
                                               const CurrentEventDetail& event, kui::Window& window,
                                               kui::App& app);

}  // namespace kelvanor::desk
