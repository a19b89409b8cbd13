#pragma once

#include <cstdint>
#include <string>

namespace kelvanor::telemetry {

// The error of the Pi Toolbox text export reader and the PI workbook reader.
struct PiError {
    enum class Kind : std::uint8_t {
        Io,                      // "IO error: {}"
        MissingRequiredChannel,  // "Missing required channel: {}"
        NoDataSamples,           // "No data samples found in file"
        InvalidExport,           // "Invalid Pi Toolbox export: {}"
        WorkbookRead,            // "Failed to read PI workbook: {}"
        MissingTimeColumn,       // "PI workbook Channel Data sheet is missing a Time column"
        MultipleTimeColumns,  // "PI workbook Channel Data sheet contains more than one Time column"
        DuplicateChannelName,  // "PI workbook Channel Data sheet contains duplicate channel name
                               // {}"
        InvalidTimeValue,      // "PI workbook Time value is missing or invalid at data row {}: {}"
        TimeNotIncreasing,     // "PI workbook Time is not monotonically increasing at data row {}"
        NoDataRows,            // "PI workbook Channel Data sheet has no data rows"
        NoNumericColumns,      // "PI workbook Channel Data sheet has no numeric data columns"
        InvalidEventSheet,     // "Invalid PI workbook Event Data sheet: {}"
        InvalidEvent,          // "Invalid PI workbook event at row {}: {}"
    };
    Kind kind = Kind::Io;
    std::string detail;     // the text the message shows (a reason, a channel, a cell text)
    std::uint64_t row = 0;  // InvalidTimeValue, TimeNotIncreasing, InvalidEvent

    static PiError io(std::string text) { return make(Kind::Io, std::move(text)); }
    static PiError missing_required_channel(std::string name) {
        return make(Kind::MissingRequiredChannel, std::move(name));
    }
    static PiError no_data_samples() { return make(Kind::NoDataSamples, {}); }
    static PiError invalid_export(std::string reason) {
        return make(Kind::InvalidExport, std::move(reason));
    }
    static PiError workbook_read(std::string text) {
        return make(Kind::WorkbookRead, std::move(text));
    }
    static PiError missing_time_column() { return make(Kind::MissingTimeColumn, {}); }
    static PiError multiple_time_columns() { return make(Kind::MultipleTimeColumns, {}); }
    static PiError duplicate_channel_name(std::string name) {
        return make(Kind::DuplicateChannelName, std::move(name));
    }
    static PiError invalid_time_value(std::uint64_t row, std::string cell) {
        return make(Kind::InvalidTimeValue, std::move(cell), row);
    }
    static PiError time_not_increasing(std::uint64_t row) {
        return make(Kind::TimeNotIncreasing, {}, row);
    }
    static PiError no_data_rows() { return make(Kind::NoDataRows, {}); }
    static PiError no_numeric_columns() { return make(Kind::NoNumericColumns, {}); }
    static PiError invalid_event_sheet(std::string reason) {
        return make(Kind::InvalidEventSheet, std::move(reason));
    }
    static PiError invalid_event(std::uint64_t row, std::string reason) {
        return make(Kind::InvalidEvent, std::move(reason), row);
    }

    std::string text() const;

    friend bool operator==(const PiError&, const PiError&) = default;

  private:
    static PiError make(Kind kind, std::string detail, std::uint64_t row = 0) {
        PiError error;
        error.kind = kind;
        error.detail = std::move(detail);
        error.row = row;
        return error;
    }
};

}  // namespace kelvanor::telemetry
