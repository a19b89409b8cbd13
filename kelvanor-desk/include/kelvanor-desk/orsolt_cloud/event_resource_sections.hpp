#pragma once
// The Current Event tab's "Track Definitions" and "Reference laps" sections, side by side: the
// resources of the event that the cloud gave, and one placeholder row for each id the event
// names that no loaded resource has, once every page is in.

#include "kelvanor-desk/orsolt_cloud/managed_downloads.hpp"

#include "ui-framework/element.hpp"

#include <cstddef>
#include <string>
#include <vector>

namespace kelvanor::desk {

// The ids an event names with the first page of those resources the cloud gave (any page of
// records with an id and a name, and the next page's cursor when there is one).
template <typename Page>
EventResourceList event_resource_list(const std::vector<std::string>& ids, const Page& page) {
    EventResourceList list{.ids = ids, .items = {}, .more_pages = page.next_cursor.has_value()};
    for (const auto& item : page.items) {
        list.items.push_back({.id = item.id, .name = item.name});
    }
    return list;
}

// How many of the named ids no loaded resource has, each counted as often as it is named; none
// while more pages may hold them, or when the event names none.
std::size_t unavailable_resource_count(const EventResourceList& list);

// A resource the event names without its record: the title over the secondary text, no actions.
kui::AnyElement render_unavailable_resource_row(std::string title, std::string secondary);

kui::AnyElement render_event_resource_sections(const CurrentEventDetail& event);

}  // namespace kelvanor::desk
