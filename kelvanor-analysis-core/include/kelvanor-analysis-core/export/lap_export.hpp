#pragma once

// Lap sample pages as an export's content and provenance.

#include <optional>

#include "kelvanor-analysis-core/export/export_writer.hpp"
#include "kelvanor-application/application_error.hpp"
#include "telemetry-lib/execution_clock.hpp"

namespace kelvanor::analysis {

// JSON: the lap result whole. CSV: one table of every lap's rows (lap id,
// lap time, outing time, coordinate, file index, discontinuity, then the
// columns), refused before anything is written when the laps' columns differ
// in label or unit. The execution clock is read every 256 rows of a lap.
std::expected<void, std::string> write_lap_export(ContentSink& sink,
                                                  const application::Json& result,
                                                  std::string_view format,
                                                  telemetry::ExecutionInstant deadline);

// The manifest of a lap export: version, the identity entries, the page's
// description and each lap's counts and column descriptors, never its samples.
application::Json lap_export_provenance(const application::Json& identity,
                                        const application::Json& result,
                                        const application::Json& settings,
                                        const std::optional<application::Json>& reference_context,
                                        std::string_view format, std::string_view version);

// The CSV header cell of a column at `index` (from 0): "{n}: {label} [{unit
// symbol}]", quoted, "unavailable" for a column without a unit.
std::string export_column_header(std::size_t index, const application::Json& column);

// An optimal sample page as an export's content. JSON: the page whole. CSV:
// one line per composed sample (optimal time, coordinate, source outing, lap,
// track, sector, file index and outing time, seam and discontinuity flags,
// then the columns); the execution clock is read every 128 rows ("Narrow the
// optimal export range.").
std::expected<void, std::string> write_optimal_export(ContentSink& sink,
                                                      const application::Json& page,
                                                      std::string_view format,
                                                      telemetry::ExecutionInstant deadline);

// The manifest of an optimal export: the optimal result with its `samples`
// member replaced by the description of `samples` (no sources, timestamps,
// coordinates nor column values), then the version, script hashes and the CSV
// conventions. The page is only read, so its arrays are never copied.
application::Json optimal_export_metadata(application::Json result,
                                          const application::Json& samples, std::string_view format,
                                          std::string_view version);

}  // namespace kelvanor::analysis
