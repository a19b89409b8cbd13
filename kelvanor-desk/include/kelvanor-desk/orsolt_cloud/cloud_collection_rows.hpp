#pragma once
// The rows of the browser's collection tables as loaded from the cloud: each resource's id,
// name and the texts of its columns, and the next page's cursor of each collection.

#include "kelvanor-desk/orsolt_cloud/managed_downloads.hpp"

#include "kelvanor-application/records/cloud_catalog/catalog_resources.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kelvanor::desk {

namespace catalog = application::records::cloud_catalog;

// A page of the web app: its kind of resource ("sessions", "events", ...) and the resource's id.
struct CloudWebTarget {
    std::string kind;
    std::string id;
    friend bool operator==(const CloudWebTarget&, const CloudWebTarget&) = default;
};

struct CloudResourceRow {
    ManagedResourceKind kind = ManagedResourceKind::TrackDefinition;
    std::string id;
    std::string name;
    std::vector<std::string> cells;  // in the table's column order, the name first
    // What an outing's assignment cell opens: its session, else its event; nothing unassigned.
    std::optional<CloudWebTarget> assignment{};
    std::vector<std::string> tags{};  // a lap's, drawn as the tags cell
    // What the cloud still does with a lap or an outing: it shows in place of Import.
    std::optional<CloudResourceStatus> status{};
    // What a local copy keeps of the resource: the cloud's summary as listed, and its track's
    // name.
    std::optional<ManagedResourceSnapshot> snapshot{};
    std::optional<std::string> track_name{};
    friend bool operator==(const CloudResourceRow&, const CloudResourceRow&) = default;
};

struct CollectionRows {
    std::vector<CloudResourceRow> rows;
    std::optional<std::string> next_cursor;
    friend bool operator==(const CollectionRows&, const CollectionRows&) = default;
};

// A column of a collection table: its header, width, and the sort key the cloud sorts it by
// (none for a column that does not sort) with the direction it sorts in first.
struct CollectionColumn {
    const char* label;
    float width_px;
    const char* sort_key = nullptr;
    bool first_descending = false;
    bool number = false;  // dates and numbers, drawn in the table's number type
};

// The columns of the table of `kind`, the name first.
const std::vector<CollectionColumn>& collection_columns(ManagedResourceKind kind);

CloudResourceRow collection_row(const catalog::TrackDefinitionSummary& track_definition);
CloudResourceRow collection_row(const catalog::LapSummary& lap);
CloudResourceRow collection_row(const catalog::OutingSummary& outing);

// "05 Mar 2026, 14:07" in the local time zone; a text that does not parse is kept as it is.
std::string format_cloud_timestamp(const std::string& rfc3339);
// "{m}:{ss}.{mmm}".
std::string format_lap_time_ms(std::uint64_t ms);
// "Lap {number}  {time}" of a detected lap: its lap number, else its index plus 1.
std::string lap_candidate_label(std::optional<std::uint32_t> lap_number, std::uint32_t lap_index,
                                std::uint64_t lap_time_ms);
// Below 1000 m as "{:.0} m", else "{:.2} km".
std::string format_cloud_distance(double metres);
// "{h}:{mm}:{ss}" from an hour, else "{m}:{ss}"; negative durations count as 0.
std::string format_cloud_duration(double seconds);

}  // namespace kelvanor::desk
