/*
 * Turns a named telemetry operation and its arguments into one submitted analysis job.
 * run_telemetry_job looks the name up in a table of single-outing operations first, then tries the
 * batch, preview, evaluation, script export and cross-outing handlers. A table hit has its
 * arguments made canonical, its limits checked and its request members copied before
 * run_single_source pins a snapshot and completes that request. Failures travel back as
 * ApplicationError values, and each step returns at the first one. The context is passed by
 * reference between the coroutines, so it must stay alive until the awaited work finishes;
 * run_telemetry_job holds it by value for that reason.
 */
#include "telemetry_job.hpp"

#include <array>
#include <string_view>

#include "kelvanor-application/assets/download_preparation.hpp"
#include "kelvanor-application/records/lap_queries/lap_references.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/telemetry/batch_arguments.hpp"
#include "kelvanor-application/records/telemetry/lap_channel_arguments.hpp"
#include "kelvanor-application/records/telemetry/resample_export_arguments.hpp"
#include "kelvanor-application/telemetry_sources/request_preparation.hpp"
#include "math_channels.hpp"
#include "query_scripts.hpp"
#include "script_jobs.hpp"

namespace kelvanor::application {
namespace {

namespace rt = records::telemetry;

constexpr const char* unknown_operation = "Unknown telemetry operation.";
// The numbers are written out in the text, so a change to the three raw limits below must be
// repeated here.
constexpr const char* raw_page_limits =
    "Use 1–16 channels, 1–4096 rows and at most 32768 values per raw page.";
// Spells out aggregation_limit in words; keep the two in step.
constexpr const char* aggregation_count = "Use one to eight aggregations.";
constexpr std::size_t raw_channel_limit = 16;
constexpr std::uint64_t raw_row_limit = 4096;
// Both other limits can hold while this one fails: 16 channels by 4096 rows is 65536 values. At
// the full 4096 rows a page can carry 8 channels, and with all 16 channels it can carry 2048 rows.
constexpr std::uint64_t raw_value_limit = 32768;
// The published description of aggregate also promises at most eight summaries, so raising this
// means editing that text too.
constexpr std::size_t aggregation_limit = 8;

// The arguments decoded into their record and written again, so the request
// is built from checked, canonical members.
template <typename Arguments>
std::expected<Json, ApplicationError> canonical_arguments(Json arguments) {
    // The incoming object is consumed here, and a decoding error goes back to the caller
    // unchanged. Nothing after this point reads the original arguments.
    auto decoded = decode_operation_arguments<Record<Arguments>>(std::move(arguments));
    if (!decoded) {
        return std::unexpected(std::move(decoded.error()));
    }
    // The later limit checks and job_from_row index this object by member name, so the names
    // written for the record have to match the names used there.
    return write_value<Record<Arguments>>(*decoded);
}

using Canonicalizer = std::expected<Json, ApplicationError> (*)(Json);

// One single-outing operation: its record, the worker's query kind and the
// members copied after "query", in order.
struct SingleSourceRow {
    // Compared for exact equality with the requested operation, so it must be spelled as in the
    // published operation table.
    std::string_view operation;
    // A plain function pointer, which lets rows with different argument records share one array.
    Canonicalizer canonical;
    // Can differ from the operation name, as with list_laps, which is sent as "laps", and
    // channels, which is sent as "inspect".
    std::string_view query;
    // Five slots fit the longest current rows, such as query_resampled. Shorter rows leave the
    // tail empty and job_from_row skips it; a row with six members needs a larger array.
    std::array<std::string_view, 5> members;
    // When false, a "math" member in the canonical arguments is not passed on and the job keeps
    // its empty definition list.
    bool carries_math;
    // When true, run_single_source reserves an output file before submitting, which requires
    // "destination" to be among the copied members.
    bool export_staging;
};

// Adding a plain single-outing operation takes one row here; extra limits need their own check in
// run_single_source_operation. The array size is explicit and has to grow with the rows. The
// carries_math values agree with the boolean in the published operation table, so change both
// together.
constexpr std::array<SingleSourceRow, 12> single_source_rows = {{
    {"channels", canonical_arguments<rt::SourceArguments>, "inspect", {}, false, false},
    {"list_laps",
     canonical_arguments<rt::LapArguments>,
     "laps",
     {"offset", "limit", "sectors"},
     false,
     false},
    {"query_raw",
     canonical_arguments<rt::RawArguments>,
     "raw",
     {"offset", "limit", "channels"},
     true,
     false},
    {"query_plot",
     canonical_arguments<rt::PlotArguments>,
     "plot",
     {"offset", "count", "max_points", "channels"},
     true,
     false},
    {"query_resampled",
     canonical_arguments<rt::ResampledArguments>,
     "resampled",
     {"start", "step", "count", "interpolation", "channels"},
     true,
     false},
    {"aggregate",
     canonical_arguments<rt::AggregateArguments>,
     "aggregate",
     {"offset", "count", "channels", "aggregations"},
     true,
     false},
    {"query_events",
     canonical_arguments<rt::EventArguments>,
     "events",
     {"start", "end", "offset", "limit", "filters"},
     false,
     false},
    {"compare_laps",
     canonical_arguments<rt::ComparisonAnalysis>,
     "compare_laps",
     {"selection"},
     false,
     false},
    {"optimal_lap",
     canonical_arguments<rt::OptimalAnalysis>,
     "optimal_lap",
     {"selection"},
     false,
     false},
    {"query_lap_channels",
     canonical_arguments<rt::LapChannelArguments>,
     "lap_channels",
     {"selection"},
     true,
     false},
    {"export_channels",
     canonical_arguments<rt::ExportArguments>,
     "export",
     {"destination", "format", "offset", "count", "channels"},
     true,
     true},
    {"export_lap_channels",
     canonical_arguments<rt::LapExportArguments>,
     "export_lap_channels",
     {"destination", "format", "selection"},
     true,
     true},
}};

// The returned pointer refers to the constant table, so it stays valid across every suspension of
// the coroutines that use it. A null result is not an error: it tells run_telemetry_job to try the
// other handlers.
const SingleSourceRow* find_single_source_row(std::string_view operation) {
    for (const auto& row : single_source_rows) {
        if (row.operation == operation) {
            return &row;
        }
    }
    return nullptr;
}

// A raw page within 1–16 channels, 1–4096 rows and 32768 values.
std::expected<void, ApplicationError> check_raw_page(const Json& canonical) {
    const std::size_t channels = canonical["channels"].size();
    const std::uint64_t limit = canonical["limit"].get<std::uint64_t>();
    // The lower bounds are needed because zero channels or zero rows would give a product of 0 and
    // pass the value limit. The range tests also run before the multiplication, which bounds the
    // product at 16 * 4096 = 65536, so it cannot overflow.
    if (channels < 1 || channels > raw_channel_limit || limit < 1 || limit > raw_row_limit ||
        channels * limit > raw_value_limit) {
        return std::unexpected(ApplicationError::invalid_arguments(raw_page_limits));
    }
    return {};
}

// Counts entries without looking inside them, so a library script entry uses one of the eight
// places just like a built-in aggregation.
std::expected<void, ApplicationError> check_aggregation_count(const Json& canonical) {
    const std::size_t count = canonical["aggregations"].size();
    if (count < 1 || count > aggregation_limit) {
        return std::unexpected(ApplicationError::invalid_arguments(aggregation_count));
    }
    return {};
}

// Gives an empty result both for a value that is not a string, such as null, and for a string that
// parse_uuid does not accept. Callers cannot tell the two apart.
std::optional<Uuid> optional_uuid(const Json& value) {
    if (!value.is_string()) {
        return std::nullopt;
    }
    auto parsed = parse_uuid(value.get<std::string>());
    return parsed ? std::optional<Uuid>(*parsed) : std::nullopt;
}

// Expects canonical arguments, since it indexes a const object that cannot gain missing members.
// For query_plot the request becomes "query" set to "plot" followed by offset, count, max_points
// and channels, and the unused fifth slot is skipped. Source, snapshot and math stay outside the
// request as fields of the job, because run_single_source needs them separately.
SingleSourceJob job_from_row(const SingleSourceRow& row, const Json& canonical) {
    SingleSourceJob job;
    // The source field is not optional, so a value without a usable UUID becomes the nil UUID and
    // is left for capture_snapshot to answer.
    job.source = optional_uuid(canonical["source"]).value_or(Uuid::nil());
    // An empty value here means that no particular snapshot was asked for.
    job.snapshot = optional_uuid(canonical["snapshot"]);
    job.request = Json::object();
    job.request["query"] = std::string(row.query);
    for (std::string_view member : row.members) {
        if (!member.empty()) {
            const std::string key(member);
            job.request[key] = canonical[key];
        }
    }
    if (row.carries_math && canonical.contains("math")) {
        job.math = canonical["math"];
    }
    job.export_staging = row.export_staging;
    return job;
}

Task<Outcome> run_single_source_operation(TelemetryJobContext& context, const SingleSourceRow& row,
                                          Json arguments) {
    // Has to come first: the checks below rely on the members and types of the canonical form.
    auto canonical = row.canonical(std::move(arguments));
    if (!canonical) {
        co_return std::unexpected(std::move(canonical.error()));
    }
    // The page limits concern this one operation and are tested before any snapshot is captured,
    // so an oversized page costs no further work.
    if (row.operation == "query_raw") {
        if (auto checked = check_raw_page(*canonical); !checked) {
            co_return std::unexpected(checked.error());
        }
    }
    if (row.operation == "aggregate") {
        // Checking the count first means the script resolver is given at most eight entries.
        if (auto checked = check_aggregation_count(*canonical); !checked) {
            co_return std::unexpected(checked.error());
        }
        // Receives the array inside the canonical object before job_from_row copies it, so entries
        // changed in place there are the ones that reach the worker.
        if (auto resolved =
                co_await resolve_aggregation_scripts(context, (*canonical)["aggregations"]);
            !resolved) {
            co_return std::unexpected(resolved.error());
        }
    }
    co_return co_await run_single_source(context, job_from_row(row, *canonical));
}

// Reserves the export file beside its destination; the request then names
// the staging file the worker writes.
Task<std::expected<std::shared_ptr<ExportStaging>, ApplicationError>> stage_export(
    TelemetryJobContext& context, Json& request) {
    auto destination = require_export_destination(request);
    if (!destination) {
        co_return std::unexpected(destination.error());
    }
    // The destination is moved into the reservation, while the request keeps its own "destination"
    // member.
    auto staging = co_await reserve_export(context, std::move(*destination));
    if (staging) {
        // Written only after a successful reservation; on failure the request is left as it was
        // and the error is returned through the same result object.
        request["temporary"] = (*staging)->temporary().string();
    }
    co_return staging;
}

}  // namespace

// Works on its own copy of the context and overwrites any "id" or "state" already in it.
Json queued_result(Json capture_context, const Uuid& job) {
    capture_context["id"] = job.to_string();
    capture_context["state"] = "queued";
    return capture_context;
}

Task<Outcome> run_single_source(TelemetryJobContext& context, SingleSourceJob job) {
    // Runs before the capture, so a refused caller causes no snapshot to be taken. The context
    // must have its sources set by now, as the pointer is used directly.
    if (auto gate = context.sources->check_assistant_access(); !gate) {
        co_return std::unexpected(gate.error());
    }
    // The one snapshot obtained here serves the math resolution, the description and the worker
    // input below, which keeps all three on the same data.
    auto captured = context.sources->capture_snapshot(job.source, job.snapshot);
    if (!captured) {
        co_return std::unexpected(captured.error());
    }
    // Holds a pointer to job.request, which stays valid while the resolver is awaited because job
    // is a by-value parameter living in this coroutine's frame. The request must not be moved away
    // before that await has finished.
    std::vector<MathQuery> queries = {MathQuery{&job.request, captured->snapshot}};
    if (auto math = co_await resolve_math_channels(context, job.math, queries); !math) {
        co_return std::unexpected(math.error());
    }
    apply_script_settings(job.request, context.script_settings);
    // Fills in the request and also yields the context returned to the caller, so it must run
    // before the request is moved into the submission.
    Json capture =
        describe_snapshot_into_request(*captured->snapshot, captured->reuse_age_ms, job.request);
    std::shared_ptr<ExportStaging> staging;
    // Reservation comes after the capture and math steps, so a failure in either of them leaves no
    // reserved export file behind.
    if (job.export_staging) {
        auto staged = co_await stage_export(context, job.request);
        if (!staged) {
            co_return std::unexpected(staged.error());
        }
        staging = std::move(*staged);
    }
    // Chosen by whether a snippet is present, before the snippet is moved into the worker request.
    const char* operation = job.snippet ? "telemetry_evaluate" : "telemetry";
    AnalysisSubmission submission{
        .client = context.client,
        .request =
            WorkerRequest{operation, std::move(job.snippet).value_or(""), std::move(job.request)},
        .inputs = {captured->snapshot},
        .staging = std::move(staging),
    };
    // From here the submission owns the request and this function's handle on the staging file, so
    // neither may be used after the call.
    auto admitted = co_await submit_analysis_job(*context.submitter, std::move(submission));
    if (!admitted) {
        co_return std::unexpected(admitted.error());
    }
    co_return queued_result(std::move(capture), *admitted);
}

Task<Outcome> run_telemetry_job(TelemetryJobContext context, std::string operation,
                                Json arguments) {
    // Each branch that moves the arguments also returns, so the tests further down still see them
    // intact.
    if (const SingleSourceRow* row = find_single_source_row(operation)) {
        co_return co_await run_single_source_operation(context, *row, std::move(arguments));
    }
    if (operation == "query_batch") {
        co_return co_await run_batch_job(context, std::move(arguments));
    }
    if (operation == "preview_script") {
        co_return co_await run_preview_job(context, std::move(arguments));
    }
    if (operation == "evaluate") {
        co_return co_await run_evaluate_job(context, std::move(arguments));
    }
    if (operation == "export_script") {
        co_return co_await run_script_export_job(context, std::move(arguments));
    }
    // An empty result means the handler did not take the operation, while a filled one is the
    // final outcome, success or error. The arguments are given away even when it declines, so a
    // handler added after this one could not use them.
    if (auto cross = co_await run_cross_outing_job(context, operation, std::move(arguments))) {
        co_return std::move(*cross);
    }
    // Reached only when neither the table, the named branches nor the cross-outing handler
    // accepted the name.
    co_return std::unexpected(ApplicationError::make(ErrorCode::not_found, unknown_operation));
}

}  // namespace kelvanor::application
