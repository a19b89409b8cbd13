/*
 * Turns the arguments of script-carrying operations into worker requests. Each job decodes its
 * arguments, resolves the scripts it needs against the library, builds the request JSON and
 * returns the first error as its outcome. Previews and evaluations hand over to run_single_source
 * with one source, while a script export captures its own snapshots, one or two, reserves a
 * temporary file and submits the job itself.
 */
#include "script_jobs.hpp"

#include "kelvanor-application/assets/download_preparation.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/telemetry/lap_channel_arguments.hpp"
#include "kelvanor-application/records/telemetry/resample_export_arguments.hpp"
#include "kelvanor-application/records/telemetry/script_export.hpp"
#include "kelvanor-application/telemetry_sources/request_preparation.hpp"
#include "query_scripts.hpp"

namespace kelvanor::application {
namespace {

namespace rt = records::telemetry;

// 131'072 is 128 times 1024, the 128 KiB named in the message. Both limits are inclusive: 32
// overrides pass, 33 are refused.
constexpr std::size_t export_script_limit = 131'072;
constexpr std::size_t export_override_limit = 32;
constexpr const char* export_script_limits =
    "Use at most 128 KiB callback source and 32 input overrides.";
constexpr const char* same_outing_snapshot =
    "Target and reference in the same outing must reuse the same snapshot.";

Json uuid_or_null(const std::optional<Uuid>& id) {
    return id ? Json(id->to_string()) : Json(nullptr);
}

}  // namespace

// The staging pairs the final path with the temporary one. The export job writes the temporary
// path into its request and passes the staging on with the submission.
Task<std::expected<std::shared_ptr<ExportStaging>, ApplicationError>> reserve_export(
    TelemetryJobContext& context, std::string destination) {
    auto prepared = co_await prepare_download(*context.blocking, destination);
    if (!prepared) {
        co_return std::unexpected(prepared.error());
    }
    co_return std::make_shared<ExportStaging>(prepared->final_path, prepared->temporary);
}

Task<Outcome> run_preview_job(TelemetryJobContext& context, Json arguments) {
    auto preview = decode_operation_arguments<Record<rt::PreviewArguments>>(std::move(arguments));
    if (!preview) {
        co_return std::unexpected(std::move(preview.error()));
    }
    auto modules = co_await resolve_script_modules(context, preview->script, preview->path);
    if (!modules) {
        co_return std::unexpected(modules.error());
    }
    SingleSourceJob job;
    job.source = preview->source;
    job.snapshot = preview->snapshot;
    job.request = Json::object();
    job.request["query"] = "preview";
    job.request["script"] = preview->script;
    job.request["lap"] = uuid_or_null(preview->lap);
    job.request["reference"] = uuid_or_null(preview->reference);
    // Overrides are written by the record codec that decoded them and then picked out of the
    // written record, which spares a separate encoding here.
    job.request["overrides"] = write_value<Record<rt::PreviewArguments>>(*preview)["overrides"];
    job.request["max_points"] = preview->max_points;
    // The key is left out when the script pulled in no modules, which is also the case for a
    // preview without a path.
    if (!modules->sources().empty()) {
        job.request["modules"] = modules_json(*modules);
    }
    co_return co_await run_single_source(context, std::move(job));
}

Task<Outcome> run_evaluate_job(TelemetryJobContext& context, Json arguments) {
    auto evaluate = decode_operation_arguments<Record<rt::EvaluateArguments>>(std::move(arguments));
    if (!evaluate) {
        co_return std::unexpected(std::move(evaluate.error()));
    }
    auto query = co_await selection_worker_query(context, std::move(evaluate->selection));
    if (!query) {
        co_return std::unexpected(query.error());
    }
    SingleSourceJob job;
    job.source = evaluate->source;
    job.snapshot = evaluate->snapshot;
    job.request = std::move(*query);
    // The selection was moved out above, but math is a separate field of the record, so writing
    // the record still yields it. snippet is moved only after this line, when the record is no
    // longer written.
    job.math = write_value<Record<rt::EvaluateArguments>>(*evaluate)["math"];
    job.snippet = std::move(evaluate->snippet);
    co_return co_await run_single_source(context, std::move(job));
}

// The order of steps matters: limits are checked before anything is captured, and the staging is
// reserved after the snapshots and modules are ready, so an export that fails on its arguments,
// snapshots or script reserves nothing.
Task<Outcome> run_script_export_job(TelemetryJobContext& context, Json arguments) {
    auto script_export =
        decode_operation_arguments<Record<rt::script_exports::ScriptExport>>(std::move(arguments));
    if (!script_export) {
        co_return std::unexpected(std::move(script_export.error()));
    }
    if (script_export->script.size() > export_script_limit ||
        script_export->overrides.size() > export_override_limit) {
        co_return std::unexpected(
            ApplicationError::make(ErrorCode::invalid_arguments, export_script_limits));
    }
    Json target = Json{{"query", "prepare"}};
    auto captured = capture_for_request(*context.sources, script_export->source,
                                        script_export->snapshot, target);
    if (!captured) {
        co_return std::unexpected(captured.error());
    }
    std::vector<SnapshotHandle> inputs = {captured->snapshot};
    Json reference = nullptr;
    if (const auto& wanted = script_export->reference) {
        // Copied after the capture, so a reference from the same source carries the same context
        // as the target and adds no second input.
        Json context_object = target;
        if (wanted->source == script_export->source) {
            // Naming no snapshot means the target's; naming a different one is a conflict. A
            // reference from another source gets a capture of its own, and its snapshot joins
            // inputs, making two.
            if (wanted->snapshot && *wanted->snapshot != captured->snapshot->snapshot_id) {
                co_return std::unexpected(
                    ApplicationError::make(ErrorCode::conflict, same_outing_snapshot));
            }
        } else {
            context_object = Json{{"query", "prepare"}};
            auto other = capture_for_request(*context.sources, wanted->source, wanted->snapshot,
                                             context_object);
            if (!other) {
                co_return std::unexpected(other.error());
            }
            inputs.push_back(other->snapshot);
        }
        reference = Json{{"context", std::move(context_object)}, {"lap", wanted->lap.to_string()}};
    }
    auto modules =
        co_await resolve_script_modules(context, script_export->script, script_export->path);
    if (!modules) {
        co_return std::unexpected(modules.error());
    }
    auto staging = co_await reserve_export(context, script_export->destination);
    if (!staging) {
        co_return std::unexpected(staging.error());
    }
    // Written once, as both overrides and format are taken from it.
    const Json written = write_value<Record<rt::script_exports::ScriptExport>>(*script_export);
    Json request = Json::object();
    request["target"] = std::move(target);
    request["reference"] = std::move(reference);
    request["script"] = script_export->script;
    request["lap"] = uuid_or_null(script_export->lap);
    request["overrides"] = written["overrides"];
    request["destination"] = script_export->destination;
    // Has to be read before staging is moved into the submission.
    request["temporary"] = (*staging)->temporary().string();
    request["format"] = written["format"];
    if (!modules->sources().empty()) {
        request["modules"] = modules_json(*modules);
    }
    if (context.script_settings.is_object() && !context.script_settings.empty()) {
        request["settings"] = context.script_settings;
    }
    AnalysisSubmission submission{
        .client = context.client,
        .request = WorkerRequest{"telemetry_script_export", "", std::move(request)},
        .inputs = std::move(inputs),
        .staging = std::move(*staging),
    };
    auto admitted = co_await submit_analysis_job(*context.submitter, std::move(submission));
    if (!admitted) {
        co_return std::unexpected(admitted.error());
    }
    // The answer combines the capture context with the admission and does not wait for the
    // export's result. The snapshot handle was copied into inputs, so moving the context out takes
    // nothing from the submission.
    co_return queued_result(std::move(captured->capture_context), *admitted);
}

}  // namespace kelvanor::application
