/*
 * Holds the size check, the deadline check and the error builders that the resampled and plot
 * queries use, so that the same refusal has the same code and wording in both.
 */
#pragma once

// Refusals the series queries share.

#include <string>

#include "kelvanor-analysis-core/analysis_limits.hpp"
#include "kelvanor-application/application_error.hpp"
#include "telemetry-lib/execution_clock.hpp"
#include "telemetry-lib/telemetry_files/channel_name.hpp"

namespace kelvanor::analysis {

inline application::ApplicationError invalid_series(std::string_view message) {
    return application::ApplicationError::make(application::ErrorCode::invalid_arguments, message);
}

inline application::ApplicationError series_limits_error(const AnalysisLimits& limits) {
    return invalid_series("Use 1–" + std::to_string(limits.max_channels) + " channels, 1–" +
                          std::to_string(limits.max_plot_rows) + " rows and at most " +
                          std::to_string(limits.max_plot_values) +
                          " values. Narrow the range for a larger source.");
}

// The rows argument is whatever the caller will return per channel: grid points for resampling,
// display points for plotting. Zero rows or zero channels fail, which lets callers subtract one
// from the count afterwards.
inline bool series_within_limits(std::uint64_t rows, std::size_t channels,
                                 const AnalysisLimits& limits) {
    const auto values = checked_product(rows, channels);
    return rows >= 1 && rows <= limits.max_plot_rows && channels >= 1 &&
           channels <= limits.max_channels && values && *values <= limits.max_plot_values;
}

inline application::ApplicationError channel_unavailable(const telemetry::ChannelName& name) {
    return invalid_series("Recorded channel '" + name.system + "::" + name.name +
                          "' is unavailable.");
}

// Uses limit_exceeded rather than invalid_arguments, so callers can tell a query that ran too long
// from one that was malformed.
inline application::ApplicationError series_slice_exceeded() {
    return application::ApplicationError::make(application::ErrorCode::limit_exceeded,
                                               "Analysis exceeded its execution slice. Narrow the "
                                               "range.");
}

// The comparison is strict, so a clock reading equal to the deadline still counts as in time.
inline bool past(telemetry::ExecutionInstant deadline) {
    return telemetry::execution_clock_tick(std::chrono::steady_clock::now()) > deadline;
}

}  // namespace kelvanor::analysis
