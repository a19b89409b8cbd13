#pragma once

// The one form in which a failure to read a telemetry file for its inspection
// or its import reaches the desktop program: unavailable "The telemetry file
// could not be inspected: {reason}", the reason's own text unchanged.

#include <string>
#include <string_view>
#include <system_error>

#include "kelvanor-application/application_error.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file_error.hpp"

namespace kelvanor::analysis {

// A fixed text, or one composed at run time.
application::ApplicationError inspection_failure(std::string_view reason);
// Opening, reading or measuring the file failed.
application::ApplicationError inspection_failure(const std::error_code& error);
// The file's reader refused it.
application::ApplicationError inspection_failure(const telemetry::TelemetryFileError& error);

}  // namespace kelvanor::analysis
