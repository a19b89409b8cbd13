#pragma once
// A plot trace's saved configuration written as JSON and read back, a record that does not
// read refused as invalid arguments with the reader's message.

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/records/plot/axis_records.hpp"
#include "kelvanor-application/records/record_codec.hpp"

namespace kelvanor::desk::structural {

using SavedTrace = application::records::plot::PersistedTelemetryPlotChannel;

inline application::Json trace_json(const SavedTrace& trace) {
    return application::write_value<application::Record<SavedTrace>>(trace);
}

inline std::expected<SavedTrace, application::ApplicationError> decode_trace(
    const application::Json& value) {
    auto decoded =
        application::read_value<application::Record<SavedTrace>>(application::Json(value));
    if (!decoded)
        return std::unexpected(application::ApplicationError::make(
            application::ErrorCode::invalid_arguments, decoded.error()));
    return std::move(*decoded);
}

}  // namespace kelvanor::desk::structural
