/*
 * Keeps the records of an event and the detail shown for it in step. Records arrive as a summary,
 * then as full details, then as further pages of track definitions or laps; after each of these
 * steps current_event_detail builds the shown detail anew from the records held. The shown detail
 * is derived data, so a change to the records is not visible until that rebuild has run.
 */
#include "kelvanor-desk/orsolt_cloud/current_event_records.hpp"

#include "kelvanor-desk/orsolt_cloud/event_resource_sections.hpp"
#include "kelvanor-desk/orsolt_cloud/track_image_path.hpp"

#include <unordered_set>

namespace kelvanor::desk {
namespace {

// Adds a further page to the held one by item id: with a and b held, a page of b and c gives a, b,
// c, and the copy of b already held stays.
template <typename Page>
void append_page(Page& held, const Page& page) {
    if (held.items.empty()) {
        held.revision = page.revision;
        held.previous_cursor = page.previous_cursor;
    } else if (held.revision != page.revision) {
        // Items of two revisions are now mixed, so no single revision describes the list. While
        // items are held, no later page with a revision brings one back.
        held.revision.clear();
    }
    std::unordered_set<std::string> listed;
    for (const auto& item : held.items)
        listed.insert(item.id);
    for (const auto& item : page.items)
        if (listed.insert(item.id).second)
            held.items.push_back(item);
    // Taken even when each item of the page was a duplicate, so that paging still moves on.
    held.next_cursor = page.next_cursor;
}

// What the event's card shows of its summary: its team, its time zone, its track and the
// circuit picture of a known track.
void take_card_facts(CurrentEventDetail& shown, const catalog::EventSummary& event) {
    shown.id = event.id;
    shown.name = event.name;
    shown.starts_at = event.starts_at;
    shown.ends_at = event.ends_at;
    shown.organization_name = event.organization.name;
    shown.organization_logo_url = event.organization.logo_url;
    shown.timezone = event.timezone;
    if (auto picture = track_image_path(event.track))
        shown.track_picture = std::string(*picture);
    if (event.track) {
        shown.track_name = event.track->name;
        shown.track_timezone = event.track->timezone;
    }
}

// The preview outline of each track definition, in page order.
std::vector<std::vector<OutlinePoint>> track_outlines(
    const std::vector<catalog::TrackDefinitionSummary>& definitions) {
    std::vector<std::vector<OutlinePoint>> outlines;
    for (const auto& definition : definitions) {
        std::vector<OutlinePoint> outline;
        for (const auto& point : definition.preview_polyline)
            outline.push_back({.lat = point.lat, .lon = point.lon});
        // A definition without points still gets an empty outline, so the outline at an index
        // belongs to the definition at that index.
        outlines.push_back(std::move(outline));
    }
    return outlines;
}

}  // namespace

CachedCurrentEvent listed_current_event(const catalog::EventSummary& event) {
    CachedCurrentEvent listed;
    listed.records.detail.event = event;
    listed.detail = current_event_detail(listed.records);
    return listed;
}

void take_event_details(CachedCurrentEvent& event, catalog::EventDetail detail,
                        catalog::TrackDefinitionPage track_definitions, catalog::LapPage laps) {
    // The records are replaced whole, pages included, so pages added before this call are gone
    // afterwards.
    event.details_loaded = true;
    event.records = {.detail = std::move(detail),
                     .track_definitions = std::move(track_definitions),
                     .laps = std::move(laps)};
    event.detail = current_event_detail(event.records);
}

void add_event_page(CachedCurrentEvent& event, const catalog::TrackDefinitionPage& page) {
    append_page(event.records.track_definitions, page);
    event.detail = current_event_detail(event.records);
}

void add_event_page(CachedCurrentEvent& event, const catalog::LapPage& page) {
    append_page(event.records.laps, page);
    event.detail = current_event_detail(event.records);
}

CurrentEventDetail current_event_detail(const CurrentEventRecords& records) {
    const catalog::EventDetail& detail = records.detail;
    CurrentEventDetail shown;
    take_card_facts(shown, detail.event);
    shown.general_info = detail.general_info;
    shown.sessions = detail.sessions;
    shown.schedule = detail.schedule;
    shown.track_outlines = track_outlines(records.track_definitions.items);
    shown.track_definition_list =
        event_resource_list(detail.track_definition_ids, records.track_definitions);
    shown.reference_lap_list = event_resource_list(detail.reference_lap_ids, records.laps);
    return shown;
}

}  // namespace kelvanor::desk
