/*
 * Turns a CSV error into one line of English by switching on its kind; `message`, `value` and
 * `row` are read only in the cases that need them.
 */
#include "telemetry-lib/telemetry_files/csv/csv_error.hpp"

namespace kelvanor::telemetry {

std::string CsvError::text() const {
    switch (kind) {
        case Kind::Parse:
            return "CSV parsing failed: " + message;
        case Kind::NoHeaderRow:
            return "CSV file has no header row";
        case Kind::NoRows:
            return "CSV file has no rows";
        case Kind::NoTimeColumn:
            return "CSV file requires a numeric time, timestamp, elapsed time, or session time "
                   "column";
        case Kind::InvalidTime:
            return "time value is missing or invalid at data row " + std::to_string(row) + ": " +
                   value;
        case Kind::TimeNotIncreasing:
            return "time is not monotonically increasing at data row " + std::to_string(row);
        case Kind::DuplicateChannel:
            return "CSV contains duplicate channel name " + value;
        case Kind::NoNumericChannels:
            return "CSV file has no numeric data channels";
    }
    // Reached only when `kind` matches none of the cases; without a default label, compilers can
    // warn about an enumerator that has no case.
    return {};
}

}  // namespace kelvanor::telemetry
