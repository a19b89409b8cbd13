/*
 * Turns a failed inspection of a telemetry file into an application error with the code
 * unavailable; the overloads for system and telemetry errors hand their text to the string
 * overload, so all share one wording.
 */
#include "kelvanor-analysis-core/imports/unreadable_file_error.hpp"

namespace kelvanor::analysis {

application::ApplicationError inspection_failure(std::string_view reason) {
    return application::ApplicationError::make(
        application::ErrorCode::unavailable,
        "The telemetry file could not be inspected: " + std::string(reason));
}

application::ApplicationError inspection_failure(const std::error_code& error) {
    return inspection_failure(error.message());
}

application::ApplicationError inspection_failure(const telemetry::TelemetryFileError& error) {
    return inspection_failure(error.text());
}

}  // namespace kelvanor::analysis
