#pragma once

#include <cstdint>
#include <string>

#include "telemetry-lib/telemetry_files/telemetry_file_error.hpp"

namespace kelvanor::telemetry {

// Why a CSV telemetry file could not be read. Row numbers count records, the
// header being row 1 and the first data record row 2.
struct CsvError {
    enum class Kind : std::uint8_t {
        Parse,  // message: the CSV reader's own text
        NoHeaderRow,
        NoRows,
        NoTimeColumn,
        InvalidTime,        // row, value
        TimeNotIncreasing,  // row
        DuplicateChannel,   // value: the channel name
        NoNumericChannels,
    };

    Kind kind = Kind::Parse;
    std::string message;  // Parse
    std::uint64_t row = 0;
    std::string value;  // InvalidTime: the cell; DuplicateChannel: the name

    static CsvError parse(std::string message) { return {Kind::Parse, std::move(message), 0, {}}; }
    static CsvError of(Kind kind) { return {kind, {}, 0, {}}; }
    static CsvError invalid_time(std::uint64_t row, std::string cell) {
        return {Kind::InvalidTime, {}, row, std::move(cell)};
    }
    static CsvError time_not_increasing(std::uint64_t row) {
        return {Kind::TimeNotIncreasing, {}, row, {}};
    }
    static CsvError duplicate_channel(std::string name) {
        return {Kind::DuplicateChannel, {}, 0, std::move(name)};
    }

    // The text shown to the user, e.g. "CSV file has no rows".
    std::string text() const;

    friend bool operator==(const CsvError&, const CsvError&) = default;
};

}  // namespace kelvanor::telemetry
