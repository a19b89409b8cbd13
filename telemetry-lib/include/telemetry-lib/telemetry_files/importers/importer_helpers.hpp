#pragma once

#include <optional>
#include <string>
#include <string_view>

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

}  // namespace kelvanor::telemetry
