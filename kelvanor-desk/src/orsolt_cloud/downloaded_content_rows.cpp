/*
 * Turns the stored downloads into the rows of the Downloaded Content table: first a filter, then a
 * sort, both on copies, so the caller's list keeps its content and order. An item must pass each
 * part of the filter, and a part that isn't set lets it through. The sort compares by the chosen
 * column and settles ties by name. Clicking a column heading changes the sort state through
 * toggle_downloaded_sort, and the rows must then be built again to show it.
 */
#include "kelvanor-desk/orsolt_cloud/downloaded_content_rows.hpp"

#include <algorithm>

namespace kelvanor::desk {
namespace {

// Finds the search text anywhere in the name or the track name, ignoring case: "onz" finds a lap
// at "Monza". An item without a track can match by its name alone.
bool passes_search(const ManagedDownload& item, const std::string& search) {
    if (search.empty()) {
        return true;
    }
    const std::string needle = telemetry::lowercase_text(search);
    if (telemetry::lowercase_text(item.name).find(needle) != std::string::npos) {
        return true;
    }
    return item.track_name &&
           telemetry::lowercase_text(*item.track_name).find(needle) != std::string::npos;
}

// Both ends of the range are included and either may be open. With start and end on the same day,
// that whole local day is shown.
bool passes_days(const ManagedDownload& item, const telemetry::DateRangeFilter& days) {
    const auto day = telemetry::local_date_of_rfc3339(item.imported_at);
    if (!day) {
        return true;  // an unreadable time hides nothing
    }
    return (!days.start || *day >= *days.start) && (!days.end || *day <= *days.end);
}

bool passes(const ManagedDownload& item, const DownloadedContentFilter& filter) {
    return (filter.type == downloaded_type_all ||
            static_cast<std::uint8_t>(item.key.kind) == filter.type) &&
           (!filter.user_id || item.key.user_id == *filter.user_id) &&
           (!filter.team_id || item.key.team_id == *filter.team_id) &&
           (!filter.track || telemetry::track_selection_matches(*filter.track, item.track_name)) &&
           passes_search(item, filter.search) && passes_days(item, filter.imported);
}

// -1, 0 or 1 by the sort key alone, ascending.
int compare_by_key(const std::string& key, const ManagedDownload& a, const ManagedDownload& b) {
    // Uses nothing but "less than", so one helper serves both texts and sizes.
    const auto order = [](const auto& x, const auto& y) { return x < y ? -1 : (y < x ? 1 : 0); };
    const auto folded = [&](const std::string& x, const std::string& y) {
        return order(telemetry::lowercase_text(x), telemetry::lowercase_text(y));
    };
    if (key == "type") {
        // Wrapped in string_view so that the label texts are compared; bare const char pointers
        // would be compared by address. Ascending gives Lap, Outing, Track Definition.
        return order(std::string_view(downloaded_kind_label(a.key.kind)),
                     std::string_view(downloaded_kind_label(b.key.kind)));
    }
    if (key == "name") {
        return folded(a.name, b.name);
    }
    if (key == "user") {
        return folded(a.user_name, b.user_name);
    }
    if (key == "team") {
        return folded(a.team_name, b.team_name);
    }
    if (key == "track") {
        // An item without a track sorts as an empty text, so it comes first when ascending.
        return folded(a.track_name.value_or(""), b.track_name.value_or(""));
    }
    if (key == "size") {
        return order(a.size_bytes, b.size_bytes);
    }
    // Reached by any key not named above, so an unknown key sorts by import time. The times are
    // compared as text.
    return order(a.imported_at, b.imported_at);
}

}  // namespace

const char* downloaded_kind_label(ManagedResourceKind kind) {
    switch (kind) {
        case ManagedResourceKind::TrackDefinition:
            return "Track Definition";
        case ManagedResourceKind::Lap:
            return "Lap";
        // Breaks to the shared return below, which also serves a value outside the enumeration.
        case ManagedResourceKind::Outing:
            break;
    }
    return "Outing";
}

std::vector<ManagedDownload> filter_downloaded_content(const std::vector<ManagedDownload>& items,
                                                       const DownloadedContentFilter& filter) {
    std::vector<ManagedDownload> shown;
    std::copy_if(items.begin(), items.end(), std::back_inserter(shown),
                 [&](const ManagedDownload& item) { return passes(item, filter); });
    return shown;
}

// Tells whether a goes before b. Items equal in both key and name give false both ways round, as
// the sort requires.
bool compare_downloaded_items(const DownloadedContentSort& sort, const ManagedDownload& a,
                              const ManagedDownload& b) {
    int by_key = compare_by_key(sort.key, a, b);
    // Flips the key's result alone. Two laps of equal size named A and B stay in the order A, B
    // whether sizes run up or down.
    if (sort.descending) {
        by_key = -by_key;
    }
    if (by_key != 0) {
        return by_key < 0;
    }
    return a.name < b.name;
}

std::vector<ManagedDownload> downloaded_content_rows(const std::vector<ManagedDownload>& items,
                                                     const DownloadedContentFilter& filter,
                                                     const DownloadedContentSort& sort) {
    std::vector<ManagedDownload> rows = filter_downloaded_content(items, filter);
    // Stable, so rows that tie in key and name keep their incoming order and don't swap places
    // between redraws.
    std::stable_sort(rows.begin(), rows.end(),
                     [&](const ManagedDownload& a, const ManagedDownload& b) {
                         return compare_downloaded_items(sort, a, b);
                     });
    return rows;
}

void toggle_downloaded_sort(DownloadedContentSort& sort, const DownloadedContentColumn& column) {
    // The same column again reverses the direction; a newly chosen one starts with the direction
    // its column asks for.
    if (sort.key == column.sort_key) {
        sort.descending = !sort.descending;
        return;
    }
    sort.key = column.sort_key;
    sort.descending = column.first_descending;
}

}  // namespace kelvanor::desk
