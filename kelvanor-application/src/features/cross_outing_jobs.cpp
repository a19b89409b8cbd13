// The telemetry jobs that read several outings in one analysis: laps compared
// with a sealed reference lap of any loaded outing, and optimal laps composed
// across up to four outings. Each outing is read through exactly one snapshot.

#include <set>

#include "kelvanor-application/records/lap_queries/lap_references.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/telemetry/lap_channel_arguments.hpp"
#include "kelvanor-application/records/telemetry/optimal_export.hpp"
#include "kelvanor-application/telemetry_sources/request_preparation.hpp"
#include "math_channels.hpp"
#include "query_scripts.hpp"
#include "script_jobs.hpp"

namespace kelvanor::application {
namespace {

namespace lq = records::lap_queries;
namespace rt = records::telemetry;

constexpr const char* same_outing_snapshot =
    "Target and reference in the same outing must reuse the same snapshot.";
constexpr const char* channels_only = "Sample exports require a channels selection.";
// This cap counts laps over the whole request, not per outing: two outings with 20 and 12 laps fit
// exactly, while 20 and 13 are refused.
constexpr std::size_t optimal_total_laps = 32;
constexpr std::size_t optimal_outings = 4;

// The optimal-channel page limits: channels, rows, and their product.
struct OptimalLimits {
    // The three limits apply together. The product matters on its own because a request can stay
    // inside both single limits and still ask for too many values.
    std::size_t channels;
    std::uint64_t rows;
    std::uint64_t values;
};
// With 2048 rows, 8 channels give exactly 16384 values and pass, but 9 give 18432 and fail. All 32
// channels therefore fit only up to 512 rows.
constexpr OptimalLimits optimal_query_limits{32, 2048, 16384};
// Exports reuse the channel limit but allow far more rows. At the full 2,000,000 rows only 4
// channels reach the 8,000,000 value limit; with 32 channels the row limit is in effect 250,000.
constexpr OptimalLimits optimal_export_limits{32, 2'000'000, 8'000'000};

// Runs before any snapshot is captured or export reserved, so an oversized request costs nothing.
// The same function serves paged queries and exports; the caller picks the limits, and the error
// text is built from them, so it stays right when the constants change.
std::expected<void, ApplicationError> check_optimal_limits(const lq::OptimalSamples& samples,
                                                           OptimalLimits limits) {
    const std::size_t channels = samples.channels.size();
    // The product comes last on purpose. Channels and rows are already known to be within their
    // limits by then, so the multiplication works on small numbers and cannot wrap round to a
    // value that would pass.
    if (channels < 1 || channels > limits.channels || samples.limit < 1 ||
        samples.limit > limits.rows || channels * samples.limit > limits.values) {
        return std::unexpected(ApplicationError::invalid_arguments(
            "Select 1–" + std::to_string(limits.channels) + " channels, 1–" +
            std::to_string(limits.rows) + " rows, and at most " + std::to_string(limits.values) +
            " returned values."));
    }
    return {};
}

// Gathers one verdict over the whole selection and gives a single message for any breach. It reads
// only ids and counts, which lets optimal_job call it before it captures anything.
std::expected<void, ApplicationError> validate_outing_selection(
    const std::vector<lq::OutingLaps>& outings) {
    std::size_t total = 0;
    std::set<Uuid> sources;
    for (const auto& outing : outings) {
        total += outing.laps.size();
        sources.insert(outing.source);
    }
    // The set drops repeated sources, so a size difference means that an outing was listed twice.
    // Two entries for one outing could name different snapshots, which would break the rule of one
    // snapshot per outing. An empty selection fails here as well.
    bool accepted = !outings.empty() && outings.size() <= optimal_outings && total >= 1 &&
                    total <= optimal_total_laps && sources.size() == outings.size();
    for (const auto& outing : outings) {
        const std::set<Uuid> laps(outing.laps.begin(), outing.laps.end());
        // An outing without laps is refused even if others have some. Repeats show up as a smaller
        // set: laps A, B, A give a set of 2 against a list of 3.
        accepted = accepted && !outing.laps.empty() && laps.size() == outing.laps.size();
    }
    if (!accepted) {
        // The numbers in this text are typed out, unlike those in check_optimal_limits, so a
        // change to optimal_total_laps or optimal_outings has to be made here too.
        return std::unexpected(ApplicationError::invalid_arguments(
            "Select 1–32 distinct laps in total from 1–4 distinct "
            "outings, with one snapshot per outing."));
    }
    return {};
}

// Every format other than json comes out as csv, so a new enum value would be labelled csv until
// it gets its own case.
std::string format_text(rt::ExportFormat format) {
    return format == rt::ExportFormat::json ? "json" : "csv";
}

// Both job functions take this as an optional. An empty one means the result is returned by the
// job without any export file being reserved.
struct ExportTarget {
    std::string destination;
    rt::ExportFormat format;
};

// Common last step of both jobs. Everything except the context is taken by value, so it lives in
// the coroutine frame across the wait; the context is a reference and must outlive the task. The
// answer describes a queued job built on result_base, not a finished analysis.
Task<Outcome> submit_with(TelemetryJobContext& context, std::string operation, Json arguments,
                          std::vector<SnapshotHandle> inputs,
                          std::shared_ptr<ExportStaging> staging, Json result_base) {
    AnalysisSubmission submission{
        .client = context.client,
        .request = WorkerRequest{std::move(operation), "", std::move(arguments)},
        .inputs = std::move(inputs),
        .staging = std::move(staging),
    };
    auto admitted = co_await submit_analysis_job(*context.submitter, std::move(submission));
    if (!admitted) {
        co_return std::unexpected(admitted.error());
    }
    co_return queued_result(std::move(result_base), *admitted);
}

// Compares laps of one outing with a reference lap that may lie in the same or another outing. The
// order is script modules, snapshots, math channels, then the export reservation, so a query that
// fails early never reserves a destination. The context and query are held by reference and must
// stay alive until the task is done.
Task<Outcome> reference_job(TelemetryJobContext& context, const lq::ReferencedQuery& query,
                            std::optional<ExportTarget> export_target) {
    // The query is const, so a copy is taken to receive the resolved modules. It is this copy, not
    // query.selection, that must be written into the worker arguments below.
    lq::ReferencedSelection selection = query.selection;
    // Only a script preview needs modules. The other kinds of selection skip this wait and go
    // straight to the capture.
    if (auto* preview = std::get_if<lq::ReferencedPreview>(&selection.value)) {
        auto modules = co_await resolve_script_modules(context, preview->script, preview->path);
        if (!modules) {
            co_return std::unexpected(modules.error());
        }
        preview->modules = std::move(*modules);
    }
    Json target = Json{{"query", "prepare"}};
    auto captured = capture_for_request(*context.sources, query.source, query.snapshot, target);
    if (!captured) {
        co_return std::unexpected(captured.error());
    }
    std::vector<SnapshotHandle> inputs = {captured->snapshot};
    // These copies are made after the capture, so with a shared outing both sides describe the
    // same prepared request. The context has to be a copy because the original is moved into the
    // submission later, while this one is still needed for the answer.
    Json reference = target;
    Json reference_context = captured->capture_context;
    // Within one outing the target's snapshot is reused and inputs keeps a single handle. A
    // reference that names no snapshot simply follows the target; one that names a different
    // snapshot is a conflict, since the two laps would be read from different states of the same
    // outing.
    if (query.reference.source == query.source) {
        if (query.reference.snapshot &&
            *query.reference.snapshot != captured->snapshot->snapshot_id) {
            co_return std::unexpected(
                ApplicationError::make(ErrorCode::conflict, same_outing_snapshot));
        }
    } else {
        // A different outing starts from a fresh request and adds a second handle. The target
        // therefore stays first in inputs and the reference second.
        reference = Json{{"query", "prepare"}};
        auto other = capture_for_request(*context.sources, query.reference.source,
                                         query.reference.snapshot, reference);
        if (!other) {
            co_return std::unexpected(other.error());
        }
        inputs.push_back(other->snapshot);
        reference_context = std::move(other->capture_context);
    }
    Json arguments = Json::object();
    arguments["target"] = std::move(target);
    arguments["reference"] = std::move(reference);
    arguments["reference_lap"] = query.reference.lap.to_string();
    arguments["selection"] = write_value<TaggedEnum<lq::ReferencedSelection>>(selection);
    const Json definitions = write_value<Record<lq::ReferencedQuery>>(query)["math"];
    // The entry holds a pointer to arguments, so that object must stay in place until the wait
    // below is over. It is moved away only at the submission. Math channels are resolved against
    // the target's snapshot.
    std::vector<MathQuery> math_queries = {MathQuery{&arguments, captured->snapshot}};
    if (auto math = co_await resolve_math_channels(context, definitions, math_queries); !math) {
        co_return std::unexpected(math.error());
    }
    apply_script_settings(arguments, context.script_settings);
    std::shared_ptr<ExportStaging> staging;
    if (export_target) {
        // The reservation is the last step that can fail before submission. The temporary path
        // must be read from staging while this function still owns it, because the pointer is
        // moved into the job afterwards.
        auto reserved = co_await reserve_export(context, export_target->destination);
        if (!reserved) {
            co_return std::unexpected(reserved.error());
        }
        staging = std::move(*reserved);
        arguments["export"] = Json{{"destination", export_target->destination},
                                   {"temporary", staging->temporary().string()},
                                   {"format", format_text(export_target->format)}};
    }
    auto answer = co_await submit_with(context, "telemetry_reference", std::move(arguments),
                                       std::move(inputs), std::move(staging),
                                       std::move(captured->capture_context));
    // The reference details are added only to an accepted job; a failed submission is returned as
    // it came. The lap id is put in here because the captured context describes the outing and the
    // lap comes from the query.
    if (answer) {
        reference_context["lap"] = query.reference.lap.to_string();
        (*answer)["reference"] = std::move(reference_context);
    }
    co_return answer;
}

// Serves three operations: optimal laps without samples, a page of optimal channels, and their
// export. One loop fills inputs, request_outings and contexts together, so index i means the same
// outing in all three, in the order the caller gave.
Task<Outcome> optimal_job(TelemetryJobContext& context, const std::vector<lq::OutingLaps>& outings,
                          const std::optional<lq::OptimalSamples>& selection,
                          std::optional<ExportTarget> export_target) {
    if (auto valid = validate_outing_selection(outings); !valid) {
        co_return std::unexpected(valid.error());
    }
    std::vector<SnapshotHandle> inputs;
    Json request_outings = Json::array();
    Json contexts = Json::array();
    for (const auto& outing : outings) {
        Json prepared = Json{{"query", "prepare"}};
        auto captured =
            capture_for_request(*context.sources, outing.source, outing.snapshot, prepared);
        if (!captured) {
            co_return std::unexpected(captured.error());
        }
        inputs.push_back(captured->snapshot);
        Json laps = Json::array();
        for (const Uuid& lap : outing.laps) {
            laps.push_back(lap.to_string());
        }
        // The prepared request goes to the worker, while the capture context stays behind for the
        // caller's answer.
        request_outings.push_back(
            Json{{"context", std::move(prepared)}, {"laps", std::move(laps)}});
        contexts.push_back(std::move(captured->capture_context));
    }
    std::shared_ptr<ExportStaging> staging;
    // Stays null unless an export is wanted, so the worker arguments carry an export member in
    // either case.
    Json export_member = nullptr;
    if (export_target) {
        auto reserved = co_await reserve_export(context, export_target->destination);
        if (!reserved) {
            co_return std::unexpected(reserved.error());
        }
        staging = std::move(*reserved);
        export_member = Json{{"destination", export_target->destination},
                             {"temporary", staging->temporary().string()},
                             {"format", format_text(export_target->format)}};
    }
    Json arguments = Json::object();
    arguments["outings"] = std::move(request_outings);
    // A null selection marks the operation that asks for optimal laps without channel samples.
    arguments["selection"] =
        selection ? write_value<Record<lq::OptimalSamples>>(*selection) : Json(nullptr);
    arguments["export"] = std::move(export_member);
    Json result = Json::object();
    auto answer = co_await submit_with(context, "telemetry_optimal", std::move(arguments),
                                       std::move(inputs), std::move(staging), std::move(result));
    if (answer) {
        (*answer)["outings"] = std::move(contexts);
    }
    co_return answer;
}

template <typename Arguments>
std::expected<Arguments, ApplicationError> decode(Json arguments) {
    return decode_operation_arguments<Record<Arguments>>(std::move(arguments));
}

}  // namespace

// An empty optional means the operation name is not handled here, so the caller can try elsewhere.
// A known operation with bad arguments returns an Outcome holding an error instead; the two must
// not be mixed up. The job functions borrow the decoded values by reference, which works because
// each branch waits for them before its locals go away.
Task<std::optional<Outcome>> run_cross_outing_job(TelemetryJobContext& context,
                                                  const std::string& operation, Json arguments) {
    if (operation == "query_with_reference") {
        auto query = decode<lq::ReferencedQuery>(std::move(arguments));
        if (!query) {
            co_return Outcome(std::unexpected(query.error()));
        }
        co_return co_await reference_job(context, *query, std::nullopt);
    }
    if (operation == "export_with_reference") {
        auto exported = decode<rt::ReferencedExportArguments>(std::move(arguments));
        if (!exported) {
            co_return Outcome(std::unexpected(exported.error()));
        }
        // The selection type also admits kinds that are not channel samples, such as a script
        // preview. They are turned away here, before a snapshot is captured or a destination
        // reserved.
        if (!std::holds_alternative<lq::ReferencedChannels>(exported->selection.value)) {
            co_return Outcome(std::unexpected(ApplicationError::invalid_arguments(channels_only)));
        }
        // The export arguments are reshaped into an ordinary query so that reference_job applies
        // the same snapshot and math rules to both operations.
        const lq::ReferencedQuery query{.source = exported->source,
                                        .snapshot = exported->snapshot,
                                        .reference = exported->reference,
                                        .selection = exported->selection,
                                        .math = exported->math};
        // Named, not built inside the co_await: the compiler destroys such a temporary twice.
        std::optional<ExportTarget> target = ExportTarget{exported->destination, exported->format};
        co_return co_await reference_job(context, query, std::move(target));
    }
    if (operation == "optimal_lap_across_outings") {
        auto combined = decode<lq::CombinedOptimal>(std::move(arguments));
        if (!combined) {
            co_return Outcome(std::unexpected(combined.error()));
        }
        co_return co_await optimal_job(context, combined->outings, std::nullopt, std::nullopt);
    }
    if (operation == "query_optimal_channels") {
        auto combined = decode<lq::CombinedOptimalChannels>(std::move(arguments));
        if (!combined) {
            co_return Outcome(std::unexpected(combined.error()));
        }
        if (auto limits = check_optimal_limits(combined->selection, optimal_query_limits);
            !limits) {
            co_return Outcome(std::unexpected(limits.error()));
        }
        co_return co_await optimal_job(context, combined->outings, combined->selection,
                                       std::nullopt);
    }
    if (operation == "export_optimal_channels") {
        auto exported = decode<rt::optimal::OptimalExport>(std::move(arguments));
        if (!exported) {
            co_return Outcome(std::unexpected(exported.error()));
        }
        // Same check as for the paged query but with the export limits: 4 channels over 100,000
        // rows pass here and would be refused there.
        if (auto limits = check_optimal_limits(exported->selection, optimal_export_limits);
            !limits) {
            co_return Outcome(std::unexpected(limits.error()));
        }
        std::optional<ExportTarget> target = ExportTarget{exported->destination, exported->format};
        co_return co_await optimal_job(context, exported->outings, exported->selection,
                                       std::move(target));
    }
    co_return std::nullopt;
}

}  // namespace kelvanor::application
