/*
 * Builds the offline tables from the downloaded copies: it selects the copies of one kind that
 * pass the browse filters, sorts them and renders one row for each. A copy may lack a summary, or
 * hold one of another kind, and then its own names and import time stand in. For filtering a copy
 * is translated into the telemetry library's type, and for sorting into a catalog item, so that
 * the comparisons used for cloud items apply. Selection and rendering are separate calls and must
 * be given matching kinds.
 */
#include "kelvanor-desk/orsolt_cloud/offline_collection_rows.hpp"

#include "kelvanor-desk/orsolt_cloud/cloud_collection_row_view.hpp"

#include "telemetry-lib/cloud/offline_filter.hpp"

#include <algorithm>

namespace kelvanor::desk {
namespace {

constexpr const char* none = "\u2014";

// The copy's stored summary when it is of the table's kind.
template <class Summary>
const Summary* summary_of(const ManagedDownload& item) {
    // Null both when the copy has no summary and when it holds one of another type, so callers
    // need a single test.
    return item.resource ? std::get_if<Summary>(&*item.resource) : nullptr;
}

// The date the table shows and sorts by: the summary's, else the import time.
std::string date_text(const ManagedDownload& item, ManagedResourceKind kind) {
    // A summary of the wrong type leaves the switch and falls back to the import time: a copy
    // holding an outing summary, asked for as a lap, shows imported_at.
    switch (kind) {
        case ManagedResourceKind::TrackDefinition:
            if (const auto* s = summary_of<catalog::TrackDefinitionSummary>(item))
                return s->updated_at;
            break;
        case ManagedResourceKind::Lap:
            if (const auto* s = summary_of<catalog::LapSummary>(item))
                return s->recorded_at;
            break;
        case ManagedResourceKind::Outing:
            if (const auto* s = summary_of<catalog::OutingSummary>(item))
                return s->start_timestamp;
            break;
    }
    return item.imported_at;
}

// Compares the variant's position with the kind's number, so the alternatives of the resource
// variant must stand in the order of ManagedResourceKind.
bool has_summary_of(const ManagedDownload& item, ManagedResourceKind kind) {
    return item.resource && item.resource->index() == static_cast<std::size_t>(kind);
}

// Outing leaves the switch and shares the final return, which gives the function a result on every
// path.
CloudItemKind item_kind(ManagedResourceKind kind) {
    switch (kind) {
        case ManagedResourceKind::TrackDefinition:
            return CloudItemKind::TrackDefinition;
        case ManagedResourceKind::Lap:
            return CloudItemKind::Lap;
        case ManagedResourceKind::Outing:
            break;
    }
    return CloudItemKind::Outing;
}

// What the cloud's order reads of a copy: its names and dates, and its summary's numbers. A copy
// without a summary of the table's kind counts as another kind, so that only its import time and
// names take part.
CloudCatalogItem catalog_item(const ManagedDownload& item, ManagedResourceKind kind) {
    CloudCatalogItem out;
    out.kind = has_summary_of(item, kind) ? item_kind(kind) : CloudItemKind::Other;
    out.name = item.name;
    out.track = item.track_name;
    // The import time is always given, while kind_timestamp below holds the summary's own date
    // when there is one.
    out.timestamp = item.imported_at;
    out.kind_timestamp = date_text(item, kind);
    out.reference_text = item.key.resource_id;
    // Leaves the numeric fields at their defaults, so a summary of another kind cannot lend its
    // numbers to the sort.
    if (!has_summary_of(item, kind))
        return out;
    // Widens an optional number to double and keeps a missing one missing, so that a lap without a
    // time is not sorted as 0. The unit is unchanged: 83456 ms stays 83456.
    auto number = [](const auto& value) -> std::optional<double> {
        return value ? std::optional<double>(static_cast<double>(*value)) : std::nullopt;
    };
    if (const auto* definition = summary_of<catalog::TrackDefinitionSummary>(item)) {
        out.length = definition->length_m;
        out.sector_count = definition->sector_count;
    } else if (const auto* lap = summary_of<catalog::LapSummary>(item)) {
        out.lap_time = number(lap->lap_time_ms);
    } else if (const auto* outing = summary_of<catalog::OutingSummary>(item)) {
        out.duration = outing->duration_seconds;
        out.lap_count = outing->lap_count;
        out.fastest_lap = number(outing->fastest_lap_ms);
        out.total_distance = outing->total_distance_m;
    }
    return out;
}

// A missing track name and an empty one look the same to the user.
std::string track_text(const ManagedDownload& item) {
    return item.track_name && !item.track_name->empty() ? *item.track_name : "Unknown";
}

// Must agree with the cell order of the rows: the track comes second for track definitions and
// third for laps and outings. offline_collection_row overwrites the cell at this index.
std::size_t track_column(ManagedResourceKind kind) {
    return kind == ManagedResourceKind::TrackDefinition ? 1 : 2;
}

// A copy kept without a summary of the table's kind: its names and import time, and "—" for
// what only a summary tells.
CloudResourceRow summary_less_row(const ManagedDownload& item, ManagedResourceKind kind) {
    CloudResourceRow row{.kind = kind, .id = item.key.resource_id, .name = item.name, .cells = {}};
    row.snapshot = item.resource;
    const std::string date = format_cloud_timestamp(item.imported_at);
    const std::string track = track_text(item);
    // Track definitions and laps fill five cells, outings eight. Track definitions put the track
    // before the date, the other two the date before the track.
    switch (kind) {
        case ManagedResourceKind::TrackDefinition:
            row.cells = {item.name, track, none, date, none};
            break;
        case ManagedResourceKind::Lap:
            row.cells = {item.name, date, track, none, none};
            break;
        case ManagedResourceKind::Outing:
            row.cells = {item.name, date, track, none, none, none, none, "Unassigned"};
            break;
    }
    return row;
}

// What the offline filters read of a copy.
telemetry::ManagedDownload filter_view(const ManagedDownload& item) {
    // One overload for each summary type, chosen by std::visit from what the copy really holds and
    // not from the table's kind.
    struct Read {
        telemetry::ManagedResourceSnapshot operator()(
            const catalog::TrackDefinitionSummary& s) const {
            return telemetry::TrackDefinitionSummary{.track = {.name = s.track.name},
                                                     .updated_at = s.updated_at};
        }
        telemetry::ManagedResourceSnapshot operator()(const catalog::LapSummary& s) const {
            telemetry::LapSummary out{
                .track = std::nullopt, .tags = s.tags, .recorded_at = s.recorded_at};
            // An absent track stays absent instead of becoming a track with an empty name; the
            // event of an outing is treated alike.
            if (s.track)
                out.track = telemetry::TrackRef{.name = s.track->name};
            return out;
        }
        telemetry::ManagedResourceSnapshot operator()(const catalog::OutingSummary& s) const {
            telemetry::OutingSummary out{.event = std::nullopt,
                                         .drivers = {},
                                         .tags = s.tags,
                                         .track_name = s.track_name,
                                         .start_timestamp = s.start_timestamp};
            if (s.event)
                out.event = telemetry::EventRef{.id = s.event->id, .name = s.event->name};
            for (const catalog::OutingDriver& driver : s.drivers)
                out.drivers.push_back(
                    {.user_id = driver.user_id, .display_name = driver.display_name});
            return out;
        }
    };
    telemetry::ManagedDownload out{.name = item.name,
                                   .track_name = item.track_name,
                                   .imported_at = item.imported_at,
                                   .resource = std::nullopt};
    // A copy without a summary still reaches the filters, with only its names and import time.
    if (item.resource)
        out.resource = std::visit(Read{}, *item.resource);
    return out;
}

}  // namespace

// std::visit may be used on the resource because has_summary_of has already established that there
// is one. Either way the row must come back with its name and track cells in place, since they are
// overwritten by index.
CloudResourceRow offline_collection_row(const ManagedDownload& item, ManagedResourceKind kind) {
    CloudResourceRow row =
        has_summary_of(item, kind)
            ? std::visit([](const auto& s) { return collection_row(s); }, *item.resource)
            : summary_less_row(item, kind);
    // The copy's own names win over its summary's: they are what the copy was listed by.
    row.id = item.key.resource_id;
    row.name = item.name;
    row.cells[0] = item.name;
    row.cells[track_column(kind)] = track_text(item);
    // Keeps the raw optional name, while the cell above shows "Unknown" when there is none.
    row.track_name = item.track_name;
    return row;
}

// Tells whether a sorts before b. Both copies are converted anew on each call, so a sort pays for
// this at every comparison.
bool compare_offline_items(ManagedResourceKind kind, const CloudSortKey& sort,
                           const ManagedDownload& a, const ManagedDownload& b) {
    return compare_collection_items(catalog_item(a, kind), catalog_item(b, kind), item_kind(kind),
                                    sort);
}

std::vector<ManagedDownload> offline_collection_items(const OrsoltCloud& state, CollectionKind kind,
                                                      const kui::App& app) {
    // The same number selects the resource kind, the browse state and the downloads, so
    // CollectionKind, ManagedResourceKind and the collections array must share one order.
    const auto resource_kind = static_cast<ManagedResourceKind>(static_cast<std::uint8_t>(kind));
    const CollectionBrowseState& browse = state.collections[static_cast<std::size_t>(kind)];
    // Trimmed and lowercased once, before the loop, as the query is the same for every copy.
    const std::string query = telemetry::lowercase_text(trim_white_space(browse.search.text));
    // A named empty list, so that tags can refer to it without copying the chosen tags and without
    // dangling.
    const std::vector<std::string> no_tags;
    const std::vector<std::string>& tags =
        browse.extra_filter ? browse.extra_filter->chosen : no_tags;
    // Stays empty for track definitions and laps, so an event or driver picked for outings does
    // not narrow those tables.
    std::optional<telemetry::OutingFilters> outing_filters;
    if (kind == CollectionKind::outings) {
        outing_filters = telemetry::OutingFilters{.event_id = state.collections_event_filter,
                                                  .driver_key = std::nullopt};
        // Only the first chosen driver takes part; with none chosen the key stays empty.
        if (state.driver_chosen && !state.driver_chosen->empty())
            outing_filters->driver_key = state.driver_chosen->front();
    }
    std::vector<ManagedDownload> items;
    // Each copy is judged first and moved into the result only if it matches, so item must not be
    // read after the move.
    for (ManagedDownload& item : state.downloads_of_kind(static_cast<std::uint8_t>(kind), app)) {
        if (telemetry::matches_offline_filters(
                filter_view(item), resource_kind, query, browse.track_filter_value, tags,
                browse.date_range.value_or(DateRangeFilterState{}), outing_filters))
            items.push_back(std::move(item));
    }
    const CloudSortKey sort{.key = browse.sort_key, .descending = browse.sort_descending};
    // Stable, so copies that compare equal keep the order in which downloads_of_kind gave them.
    std::ranges::stable_sort(items, [&](const ManagedDownload& a, const ManagedDownload& b) {
        return compare_offline_items(resource_kind, sort, a, b);
    });
    return items;
}

// Keeps the order of items and neither filters nor sorts, so it expects the list from
// offline_collection_items. The position in that list is handed on as the row's index.
std::vector<kui::AnyElement> render_offline_collection_rows(
    const OrsoltCloudEntity& cloud, const OrsoltCloud& state,
    const std::vector<ManagedDownload>& items, ManagedResourceKind kind,
    const std::string& id_prefix, kui::Window& window, kui::App& app) {
    std::vector<kui::AnyElement> rows;
    rows.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i)
        rows.push_back(render_cloud_collection_row(
            cloud, state, offline_collection_row(items[i], kind), i, id_prefix, window, app));
    return rows;
}

}  // namespace kelvanor::desk
