#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "telemetry-lib/cloud/managed_download.hpp"

namespace kelvanor::telemetry {

// A calendar date without time.
struct CalendarDate {
    std::int32_t year = 1970;
    std::uint8_t month = 1;
    std::uint8_t day = 1;

    friend auto operator<=>(const CalendarDate&, const CalendarDate&) = default;
};

// The date range filter of a browser tab; both bounds inclusive.
struct DateRangeFilter {
    std::optional<CalendarDate> start;
    std::optional<CalendarDate> end;
};

// The outings tab's own selections.
struct OutingFilters {
    std::optional<std::string> event_id;
    std::optional<std::string> driver_key;
};

// Whether a track select key ("name:" followed by a track name, or a bare
// name) names the track: both compared with runs of white space collapsed,
// ends trimmed and letters lower-cased. False without a track name.
bool track_selection_matches(std::string_view selection,
                             const std::optional<std::string>& track_name);

// Whether a downloaded resource stays in a tab's offline list. The query is
// the search text as the panel passes it (trimmed, lower-cased). Outing
// filters are given on the outings tab only. Dates are compared in the
// machine's local time zone.
bool matches_offline_filters(const ManagedDownload& download, ManagedResourceKind kind,
                             std::string_view query,
                             const std::optional<std::string>& track_selection,
                             std::span<const std::string> tags, const DateRangeFilter& dates,
                             const std::optional<OutingFilters>& outing_filters);

// The local calendar date of an RFC 3339 date-time; nothing when it does not parse.
std::optional<CalendarDate> local_date_of_rfc3339(std::string_view text);

// Unicode lower case of UTF-8 text (invalid bytes kept as they are).
std::string lowercase_text(std::string_view text);

}  // namespace kelvanor::telemetry
