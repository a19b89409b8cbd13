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
    return item.resource ? std::get_if<Summary>(&*item.resource) : nullptr;
}

// The date the table shows and sorts by: the summary's, else the import time.
std::string date_text(const ManagedDownload& item, ManagedResourceKind kind) {
    switch (kind) {
        case ManagedResourceKind::TrackDefinition:
            if (const auto* s = summary_of<telemetry::TrackDefinitionSummary>(item))
                return s->updated_at;
            break;
        case ManagedResourceKind::Lap:
            if (const auto* s = summary_of<telemetry::LapSummary>(item))
                return s->recorded_at;
            break;
        case ManagedResourceKind::Outing:
            if (const auto* s = summary_of<telemetry::OutingSummary>(item))
                return s->start_timestamp;
            break;
    }
    return item.imported_at;
}

bool has_summary_of(const ManagedDownload& item, ManagedResourceKind kind) {
    return item.resource && telemetry::snapshot_kind(*item.resource) == kind;
}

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

// What the cloud's order reads of a copy. A copy without a summary of the table's kind counts as
// another kind, so that only its import time and names take part.
CloudCatalogItem catalog_item(const ManagedDownload& item, ManagedResourceKind kind) {
    CloudCatalogItem out;
    out.kind = has_summary_of(item, kind) ? item_kind(kind) : CloudItemKind::Other;
    out.name = item.name;
    out.track = item.track_name;
    out.timestamp = item.imported_at;
    out.kind_timestamp = date_text(item, kind);
    out.reference_text = item.key.resource_id;
    return out;
}

std::string track_text(const ManagedDownload& item) {
    return item.track_name && !item.track_name->empty() ? *item.track_name : "Unknown";
}

}  // namespace

CloudResourceRow offline_collection_row(const ManagedDownload& item, ManagedResourceKind kind) {
    CloudResourceRow row{.kind = kind, .id = item.key.resource_id, .name = item.name, .cells = {}};
    row.snapshot = item.resource;
    row.track_name = item.track_name;
    const std::string date = format_cloud_timestamp(date_text(item, kind));
    switch (kind) {
        case ManagedResourceKind::TrackDefinition:
            row.cells = {item.name, track_text(item), none, date, none};
            break;
        case ManagedResourceKind::Lap: {
            if (const auto* lap = summary_of<telemetry::LapSummary>(item))
                row.tags = lap->tags;
            row.cells = {item.name, date, track_text(item), none, none};
            break;
        }
        case ManagedResourceKind::Outing: {
            std::string assignment = "Unassigned";
            if (const auto* outing = summary_of<telemetry::OutingSummary>(item);
                outing && outing->event) {
                assignment = outing->event->name;
                row.assignment = CloudWebTarget{.kind = "events", .id = outing->event->id};
            }
            row.cells = {item.name, date, track_text(item), none, none, none, none, assignment};
            break;
        }
    }
    return row;
}

bool compare_offline_items(ManagedResourceKind kind, const CloudSortKey& sort,
                           const ManagedDownload& a, const ManagedDownload& b) {
    return compare_collection_items(catalog_item(a, kind), catalog_item(b, kind), item_kind(kind),
                                    sort);
}

std::vector<ManagedDownload> offline_collection_items(const OrsoltCloud& state, CollectionKind kind,
                                                      const kui::App& app) {
    const auto resource_kind = static_cast<ManagedResourceKind>(static_cast<std::uint8_t>(kind));
    const CollectionBrowseState& browse = state.collections[static_cast<std::size_t>(kind)];
    const std::string query = telemetry::lowercase_text(trim_white_space(browse.search.text));
    const std::vector<std::string> no_tags;
    const std::vector<std::string>& tags =
        browse.extra_filter ? browse.extra_filter->chosen : no_tags;
    std::optional<telemetry::OutingFilters> outing_filters;
    if (kind == CollectionKind::outings) {
        outing_filters = telemetry::OutingFilters{.event_id = state.collections_event_filter,
                                                  .driver_key = std::nullopt};
        if (state.driver_chosen && !state.driver_chosen->empty())
            outing_filters->driver_key = state.driver_chosen->front();
    }
    std::vector<ManagedDownload> items;
    for (ManagedDownload& item : state.downloads_of_kind(static_cast<std::uint8_t>(kind), app)) {
        if (telemetry::matches_offline_filters(
                item, resource_kind, query, browse.track_filter_value, tags,
                browse.date_range.value_or(DateRangeFilterState{}), outing_filters))
            items.push_back(std::move(item));
    }
    const CloudSortKey sort{.key = browse.sort_key, .descending = browse.sort_descending};
    std::ranges::stable_sort(items, [&](const ManagedDownload& a, const ManagedDownload& b) {
        return compare_offline_items(resource_kind, sort, a, b);
    });
    return items;
}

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
