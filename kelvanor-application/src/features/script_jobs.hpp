#pragma once

// The telemetry jobs that carry user script source to the worker (previews,
// evaluations, script exports) and those that read several outings (reference
// comparisons, optimal laps across outings).

#include <optional>

#include "telemetry_job.hpp"

namespace kelvanor::application {

Task<Outcome> run_preview_job(TelemetryJobContext& context, Json arguments);
Task<Outcome> run_evaluate_job(TelemetryJobContext& context, Json arguments);
Task<Outcome> run_script_export_job(TelemetryJobContext& context, Json arguments);

// The job of a cross-outing operation, or none for another operation name.
Task<std::optional<Outcome>> run_cross_outing_job(TelemetryJobContext& context,
                                                  const std::string& operation, Json arguments);

// Reserves an export beside its destination on the blocking pool.
Task<std::expected<std::shared_ptr<ExportStaging>, ApplicationError>> reserve_export(
    TelemetryJobContext& context, std::string destination);

}  // namespace kelvanor::application
