#pragma once
// The order of one of the cloud browser's collections (track definitions, laps or outings) by
// the chosen column and direction: a "goes before" test for a stable sort, so rows that compare
// equal keep the order the browser built them in.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvanor::desk {

enum class CloudItemKind { TrackDefinition, Lap, Outing, Other };

// One row of the browser, with what the orders read of it.
struct CloudCatalogItem {
    CloudItemKind kind = CloudItemKind::Other;
    std::string name;
    std::optional<std::string> track;
    std::string user;
    std::string team;
    std::uint64_t size = 0;
    std::string timestamp;                 // the general timestamp, compared as text
    std::string type_name;                 // "Track Definition", "Lap" or "Outing"
    std::string kind_timestamp;            // updatedAt, recordedAt or startTimestamp, by kind
    std::optional<double> length;          // track definitions
    std::string reference_text;            // breaks ties of the length order
    double sector_count = 0;               // track definitions: "sectorCount"
    std::optional<double> lap_time;        // laps: "lapTime"
    double duration = 0;                   // outings: "duration"
    double lap_count = 0;                  // outings: "lapCount"
    std::optional<double> fastest_lap;     // outings: "fastestLap"
    std::optional<double> total_distance;  // outings: "totalDistance"
};

struct CloudSortKey {
    std::string key;  // the cloud service's field name
    bool descending = false;
};

// The numeric column `key` names for the row's kind, matched as the whole text with its case;
// none for a key of another kind, an unknown key, or a value the row does not have.
std::optional<double> cloud_resource_metric(const CloudCatalogItem& item, std::string_view key);

bool compare_collection_items(const CloudCatalogItem& a, const CloudCatalogItem& b,
                              CloudItemKind shown, const CloudSortKey& sort);

}  // namespace kelvanor::desk
