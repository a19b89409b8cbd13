#pragma once

// The steps of the PI workbook reader on sheets already read.

#include <map>
#include <optional>
#include <string>

#include "telemetry-lib/telemetry_files/importers/pi/pi_error.hpp"
#include "telemetry-lib/telemetry_files/telemetry_events.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file.hpp"
#include "xls_workbook.hpp"

namespace kelvanor::telemetry {

std::expected<TelemetryFile, PiError> read_pi_workbook_channels(
    const std::string& path, const WorkbookRows& outing_information,
    const WorkbookRows& channel_data);
// Events are named by their rows' numbers on the sheet, counted from the
// range's first row.
std::expected<TelemetryEvents, PiError> read_pi_workbook_events(const WorkbookRange& event_data);

// The cell text of a named column of an event row, when it is not blank.
std::optional<std::string> event_cell_text(const std::map<std::string, std::size_t>& columns,
                                           const std::vector<WorkbookCell>& row,
                                           const std::string& column_name);

}  // namespace kelvanor::telemetry
