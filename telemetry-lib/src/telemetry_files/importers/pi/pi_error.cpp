/*
 * Turns a PiError into the sentence shown for it, picked by its kind and filled with the detail
 * text or row number where the kind uses them.
 */
#include "telemetry-lib/telemetry_files/importers/pi/pi_error.hpp"

#include <fmt/format.h>

namespace kelvanor::telemetry {

std::string PiError::text() const {
    // There is no default case, so compilers that check switches over enums can warn when a new
    // kind has no text here.
    switch (kind) {
        case Kind::Io:
            return "IO error: " + detail;
        case Kind::MissingRequiredChannel:
            return "Missing required channel: " + detail;
        case Kind::NoDataSamples:
            return "No data samples found in file";
        case Kind::InvalidExport:
            return "Invalid Pi Toolbox export: " + detail;
        case Kind::WorkbookRead:
            return "Failed to read PI workbook: " + detail;
        case Kind::MissingTimeColumn:
            return "PI workbook Channel Data sheet is missing a Time column";
        case Kind::MultipleTimeColumns:
            return "PI workbook Channel Data sheet contains more than one Time column";
        case Kind::DuplicateChannelName:
            return "PI workbook Channel Data sheet contains duplicate channel name " + detail;
        case Kind::InvalidTimeValue:
            // For a time value the workbook reader counts the header as row 1, so the first row of
            // data is reported as row 2.
            return fmt::format("PI workbook Time value is missing or invalid at data row {}: {}",
                               row, detail);
        case Kind::TimeNotIncreasing:
            return fmt::format("PI workbook Time is not monotonically increasing at data row {}",
                               row);
        case Kind::NoDataRows:
            return "PI workbook Channel Data sheet has no data rows";
        case Kind::NoNumericColumns:
            return "PI workbook Channel Data sheet has no numeric data columns";
        case Kind::InvalidEventSheet:
            return "Invalid PI workbook Event Data sheet: " + detail;
        case Kind::InvalidEvent:
            return fmt::format("Invalid PI workbook event at row {}: {}", row, detail);
    }
    // Reached only when kind holds a value that has no case above; the bare detail is then the
    // whole text.
    return detail;
}

}  // namespace kelvanor::telemetry
