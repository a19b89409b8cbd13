#pragma once
// The rows of the Downloaded Content tab: the managed local copies that pass the tab's filters
// (type, user, team, track, search text and import days), in the tab's order.

#include "kelvanor-desk/orsolt_cloud/managed_downloads.hpp"

#include "telemetry-lib/cloud/offline_filter.hpp"

#include <optional>
#include <string>
#include <vector>

namespace kelvanor::desk {

inline constexpr std::uint8_t downloaded_type_all = 3;

struct DownloadedContentFilter {
    std::uint8_t type = downloaded_type_all;  // a kind's number, or all
    std::optional<std::string> user_id = std::nullopt;
    std::optional<std::string> team_id = std::nullopt;
    std::optional<std::string> track = std::nullopt;  // a select key, compared as plain words
    std::string search{};                             // as typed
    telemetry::DateRangeFilter imported{};
};

// The sort of the table: "type", "name", "user", "team", "track", "size", else the import time.
struct DownloadedContentSort {
    std::string key = "importedAt";
    bool descending = true;
};

// A column of the Downloaded Content table: its header, width, sort key and first direction.
struct DownloadedContentColumn {
    const char* label;
    float width_px;
    const char* sort_key;
    bool first_descending = false;
    bool number = false;  // drawn in the table's number type
};
inline constexpr DownloadedContentColumn downloaded_content_columns[] = {
    {"Type", 120, "type"},
    {"Name", 180, "name"},
    {"Track", 135, "track"},
    {"User", 125, "user"},
    {"Team", 125, "team"},
    {"Date imported", 175, "importedAt", true, true},
    {"Size", 100, "size", true, true}};

// A click on a header: the same column flips its direction, another sorts in its first one.
void toggle_downloaded_sort(DownloadedContentSort& sort, const DownloadedContentColumn& column);

// "Track Definition", "Lap" or "Outing".
const char* downloaded_kind_label(ManagedResourceKind kind);

// The copies that pass every filter. An import time that does not parse passes any day range;
// a copy without a track name fails a track filter, and a search only its name does not hold.
std::vector<ManagedDownload> filter_downloaded_content(const std::vector<ManagedDownload>& items,
                                                       const DownloadedContentFilter& filter);

// Whether `a` comes before `b`; on a tie the names decide, ascending whatever the direction.
bool compare_downloaded_items(const DownloadedContentSort& sort, const ManagedDownload& a,
                              const ManagedDownload& b);

// The filtered copies, stably sorted.
std::vector<ManagedDownload> downloaded_content_rows(const std::vector<ManagedDownload>& items,
                                                     const DownloadedContentFilter& filter,
                                                     const DownloadedContentSort& sort);

}  // namespace kelvanor::desk
