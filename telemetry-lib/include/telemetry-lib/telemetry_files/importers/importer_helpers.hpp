#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "telemetry-lib/telemetry_files/channel_name.hpp"

// Small rules that the readers of other systems' files share. Each is a pure
// function of its inputs.
namespace kelvanor::telemetry {

// The query that lists an LMU database's events, each row an event's
// `eventName` and `unit`, ordered by name. `quoted_table` is the events
// table's name already quoted as an SQL identifier (quote_lmu_identifier), so
// that no text of the file reaches the query unquoted.
std::string lmu_event_list_query(std::string_view quoted_table);

// The comparison key of a CSV column header: its ASCII letters lower-cased and
// its ASCII digits, every other byte dropped. "Elapsed Time" gives
// "elapsedtime"; "Time (s)" gives "times".
std::string csv_column_key(std::string_view header);

// True when a header's key names the time column: "elapsedtime",
// "sessiontime", "timestamp" or "time".
bool is_csv_time_key(std::string_view key);

// A VBO column's unit text, trimmed of ASCII white space; an empty text or
// "(null)" in any letter case gives none.
std::optional<std::string> vbo_unit_text(std::string_view text);

// One data column of a VBO file as a recorded channel: its name under the
// system "vbo", and its unit text when the file gives one.
struct VboChannelRecord {
    ChannelName name;
    std::optional<std::string> unit;

    friend bool operator==(const VboChannelRecord&, const VboChannelRecord&) = default;
};

// One record per column in column order. A column without a unit text (the
// list may be shorter than the columns, or empty) has no unit.
std::vector<VboChannelRecord> vbo_channel_records(std::span<const std::string> column_names,
                                                  std::span<const std::string> unit_texts);
// The same for a file that gives no unit texts at all.
std::vector<VboChannelRecord> vbo_channel_records(std::span<const std::string> column_names);

}  // namespace kelvanor::telemetry
