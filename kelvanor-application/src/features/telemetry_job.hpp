#pragma once

// The job behind every background telemetry operation: decode, check the
// limits that come before any work, build one worker request, pin one
// snapshot per outing, complete the request and hand it to the analysis
// service. The job's answer is the admitted job's identity with the capture
// context of what it will read; the analysis result comes later.

#include <asio/thread_pool.hpp>
#include <filesystem>
#include <optional>
#include <string>

#include "kelvanor-application/features/analysis_submission.hpp"
#include "kelvanor-application/telemetry_sources/telemetry_sources.hpp"

namespace kelvanor::application {

struct TelemetryJobContext {
    TelemetrySources* sources = nullptr;
    const AnalysisSubmitter* submitter = nullptr;
    asio::thread_pool* blocking = nullptr;
    // The script library's root folder; none when the library is unavailable.
    std::optional<std::filesystem::path> library_root;
    Uuid client;
    // Read once when the job starts; later publications do not change it.
    Json scripts_area;     // the script library listing, null when unpublished
    Json script_settings;  // the member "settings" of the script settings area, or null
};

// One single-outing query being prepared.
struct SingleSourceJob {
    Uuid source;
    std::optional<Uuid> snapshot;
    Json request;               // "query" first, then the kind's members
    Json math = Json::array();  // request-scoped math definitions
    bool export_staging = false;
    // An evaluation's script, which makes the request an evaluation even when
    // the text is empty; absent for every other operation.
    std::optional<std::string> snippet;
};

Task<Outcome> run_telemetry_job(TelemetryJobContext context, std::string operation, Json arguments);

// The pipeline shared by every single-outing query: gate, capture, math
// channels, script settings, source fields, export staging, submission.
Task<Outcome> run_single_source(TelemetryJobContext& context, SingleSourceJob job);

Task<Outcome> run_batch_job(TelemetryJobContext& context, Json arguments);

// The object the result starts from, with `id` and `state` "queued" added.
Json queued_result(Json capture_context, const Uuid& job);

}  // namespace kelvanor::application
