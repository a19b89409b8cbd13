#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "kelvanor-analysis-core/analysis_limits.hpp"
#include "kelvanor-application/application_error.hpp"
#include "telemetry-lib/execution_clock.hpp"
#include "telemetry-lib/recorded/raw_page_receiver.hpp"
#include "telemetry-lib/telemetry_files/channel_name.hpp"
#include "telemetry-lib/telemetry_files/channel_values.hpp"
#include "telemetry-lib/telemetry_files/storage.hpp"
#include "telemetry-lib/units/canonical_unit.hpp"

namespace kelvanor::analysis {

struct WindowColumn {
    telemetry::ChannelName channel;
    telemetry::CanonicalUnit unit = telemetry::CanonicalUnit::None;
    // The whole recorded column, shared with the source; the window's row r
    // is its entry offset + r.
    telemetry::ChannelValues values;
};

// Consecutive samples of a held source. The columns are the source's own
// immutable columns, shared rather than copied, so later changes of the source
// never reach the window.
struct SeriesWindow {
    std::shared_ptr<const std::vector<double>> source_times{};
    std::vector<std::uint64_t> discontinuities{};  // absolute sample indices
    std::vector<WindowColumn> columns{};
    std::uint64_t offset = 0;
    std::uint64_t rows = 0;
    std::uint64_t source_count = 0;

    std::span<const double> times() const {
        return std::span<const double>(*source_times).subspan(offset, rows);
    }
};

std::expected<SeriesWindow, application::ApplicationError> extract_series_window(
    const telemetry::StorageHandle& source, std::uint64_t offset, std::uint64_t count,
    const std::vector<telemetry::ChannelName>& channels);

// A raw page decoded from a recorded package as a window of its own rows
// (offset 0, its discontinuities relative to the page).
SeriesWindow decoded_series_window(telemetry::RawPage page);

// Each column reduced to at most `max_points` display rows that keep its
// gaps, steps, discontinuities and extremes: {mode "plot", algorithm, offset,
// source_count, original_count, next_offset, columns}.
application::Outcome plot_series_window(SeriesWindow window, std::uint64_t max_points,
                                        const AnalysisLimits& limits,
                                        telemetry::ExecutionInstant deadline);

// The plot of a window of a held source, within the window limits
// (2,000,000 rows, 8,000,000 values) and the display limits.
application::Outcome plot_held_source(const telemetry::StorageHandle& source, std::uint64_t offset,
                                      std::uint64_t count, std::uint64_t max_points,
                                      const std::vector<telemetry::ChannelName>& channels,
                                      const AnalysisLimits& limits,
                                      telemetry::ExecutionInstant deadline);

// The plot of a decoded raw page, within the display limits, reported at
// the page's offset within its source.
application::Outcome plot_decoded_range(telemetry::RawPage page, std::uint64_t max_points,
                                        const AnalysisLimits& limits,
                                        telemetry::ExecutionInstant deadline);

}  // namespace kelvanor::analysis
