#pragma once

// Recorded rows of one outing as an export's content and provenance.

#include <cstdint>
#include <vector>

#include "kelvanor-analysis-core/export/export_writer.hpp"
#include "kelvanor-application/application_error.hpp"
#include "telemetry-lib/execution_clock.hpp"
#include "telemetry-lib/telemetry_files/storage.hpp"
#include "telemetry-lib/telemetry_files/telemetry_channel.hpp"

namespace kelvanor::analysis {

// A window of recorded samples. The columns are either shared with their
// source, the page's first row at their entry `offset`, or hold the page's
// rows only (decoded from a recorded package), its first row at entry 0.
struct RawExportPage {
    std::uint64_t offset = 0;
    std::uint64_t first_column_entry = 0;
    std::uint64_t end = 0;
    std::uint64_t source_count = 0;
    std::vector<double> timestamps;  // end - offset of them
    std::vector<std::uint64_t> discontinuities;
    std::vector<telemetry::TelemetryChannel> columns;
};

// The rows [offset, offset + count) of the channels, cut at the source's end.
// Refuses an offset past the end and channels the source does not record.
std::expected<RawExportPage, application::ApplicationError> gather_recorded_rows(
    const telemetry::StorageHandle& source, std::uint64_t offset, std::uint64_t count,
    const std::vector<telemetry::ChannelName>& channels);

// The content: CSV (a "timestamp_s" column, then "{system}::{name} [{symbol}]"
// per channel; CR LF lines; absent cells empty) or compact JSON
// ({columns, samples}). The execution clock is read every 256 rows; at the
// deadline the text is "Narrow the export range.".
std::expected<void, std::string> write_raw_export(ContentSink& sink, const RawExportPage& page,
                                                  std::string_view format,
                                                  telemetry::ExecutionInstant deadline);

// The provenance extended with the page's description (mode "raw", counts,
// columns, encodings); "Missing export provenance." when it is no object.
application::Outcome raw_export_provenance(const RawExportPage& page, application::Json provenance,
                                           std::string_view format, std::string_view version);

}  // namespace kelvanor::analysis
