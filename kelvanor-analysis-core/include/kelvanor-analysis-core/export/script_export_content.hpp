#pragma once

// The data entry of a script export: one JSON document {metadata, emissions,
// events} for the format "json", else a CSV of the events (an event script)
// or of the emitted values, lines ending CR LF and text fields quoted.

#include <expected>
#include <string>
#include <string_view>

#include "kelvanor-analysis-core/export/export_writer.hpp"
#include "kelvanor-application/json.hpp"
#include "telemetry-lib/execution_clock.hpp"

namespace kelvanor::analysis {

// The CSV forms read the clock before every line after the header and stop
// with "Script export exceeded its execution slice." once it has reached the
// deadline.
std::expected<void, std::string> write_script_export_content(
    ContentSink& sink, std::string_view format, bool events_data, const application::Json& metadata,
    const application::Json& emissions, const application::Json& events,
    telemetry::ExecutionInstant deadline);

}  // namespace kelvanor::analysis
