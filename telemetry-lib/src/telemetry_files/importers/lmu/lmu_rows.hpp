#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>

namespace kelvanor::telemetry {

class DuckDbCursor;

// One row of the channel list.
struct LmuChannelRow {
    std::string channel_name;
    std::optional<std::int64_t> frequency;
    std::optional<std::string> unit;
};

// Whether the list's row gives a rate the tables are read at: 1 to 400 Hz.
inline bool has_lmu_listed_rate(const LmuChannelRow& row) {
    return row.frequency && *row.frequency >= 1 && *row.frequency <= 400;
}

// One row of the event list.
struct LmuEventRow {
    std::string event_name;
    std::optional<std::string> unit;
};

// The next mapped row, or nothing at the end or on a failure, which is stored
// in `error` (replacing one stored earlier).
std::optional<LmuChannelRow> next_lmu_channel_row(DuckDbCursor& rows,
                                                  std::optional<std::string>& error);
std::optional<LmuEventRow> next_lmu_event_row(DuckDbCursor& rows,
                                              std::optional<std::string>& error);

// Moves every entry of `source` into `target` except the keys "CarSetup" and
// "SteamID" (exact), replacing values already there.
void copy_lmu_metadata(std::map<std::string, std::string>& target,
                       std::unordered_map<std::string, std::string>& source);

}  // namespace kelvanor::telemetry
