/*
 * Composes one optimal lap from laps of up to four outings and answers with its time, its sectors
 * and, if asked, samples or an export archive. The arguments become `PreparedOuting` values, and
 * their limits and the sample window are checked before any telemetry query runs. Each outing is
 * then prepared through `execute_telemetry_query`, and only afterwards is its source looked up in
 * `state.sources` and viewed for the composition. One deadline covers the queries, the
 * composition, the sample page and the export.
 */
#include "kelvanor-worker/telemetry/optimal_query.hpp"

#include <set>

#include "kelvanor-analysis-core/laps/optimal_composition.hpp"
#include "kelvanor-analysis-core/laps/optimal_sample_page.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-worker/telemetry/telemetry_query.hpp"
#include "query_support.hpp"
#include "sample_exports.hpp"
#include "uuid_arguments.hpp"

namespace kelvanor::worker {
namespace {

using application::ApplicationError;
using application::ErrorCode;
using application::Outcome;

// The refusal text in `handle_telemetry_optimal` spells out this limit and the next, so it has to
// change with them.
constexpr std::size_t max_optimal_outings = 4;
// Counted over all outings together: four outings of 8 laps fit, while a single outing of 33 does
// not.
constexpr std::size_t max_optimal_laps = 32;
constexpr ExecutionDuration optimal_slice = std::chrono::seconds(10);

// The context is kept whole because it is run later as a query of its own; the source and snapshot
// are parsed out of it for the checks, the source lookup and the reply.
struct PreparedOuting {
    Json context;
    Uuid source;
    std::optional<Uuid> snapshot;
    std::vector<Uuid> laps;
};

// One outing of the request: its context, read afterwards as a prepare
// query, and the laps of it that take part.
struct OptimalSelection {
    Json context{};
    std::vector<Uuid> laps{};
    static const application::RecordSpec<OptimalSelection>& spec();
};

const application::RecordSpec<OptimalSelection>& OptimalSelection::spec() {
    using application::field;
    namespace kinds = application::kinds;
    static const auto spec = application::declare_record<OptimalSelection>(
        {.name = "Selection", .identity = "kelvanor_analysis::optimal::Selection"},
        {field<&OptimalSelection::context, kinds::AnyValue>(
             "context", {.description = "the outing's prepare query"}),
         field<&OptimalSelection::laps, kinds::List<kinds::UuidText>>(
             "laps", {.description = "the laps of the outing that take part"})});
    return spec;
}

struct OptimalLapRequest {
    std::vector<OptimalSelection> outings{};
    // Without it the reply carries the composed lap's time and sectors but no samples, and an
    // export is refused.
    std::optional<application::records::lap_queries::OptimalSamples> selection{};
    // Read from the member `export`, which is a keyword in C++ and cannot name a field.
    std::optional<ExportTarget> export_target{};
    static const application::RecordSpec<OptimalLapRequest>& spec();
};

const application::RecordSpec<OptimalLapRequest>& OptimalLapRequest::spec() {
    using application::field;
    using application::Record;
    namespace kinds = application::kinds;
    static const auto spec = application::declare_record<OptimalLapRequest>(
        {.name = "Request", .identity = "kelvanor_analysis::optimal::Request"},
        {field<&OptimalLapRequest::outings, kinds::List<Record<OptimalSelection>>>(
             "outings", {.description = "the outings whose laps build the optimal lap"}),
         field<&OptimalLapRequest::selection,
               kinds::Optional<Record<application::records::lap_queries::OptimalSamples>>>(
             "selection", {.description = "which samples of the optimal lap to return"}),
         field<&OptimalLapRequest::export_target, kinds::Optional<Record<ExportTarget>>>(
             "export", {.description = "an export archive of the result"})});
    return spec;
}

struct OptimalRequest {
    std::vector<PreparedOuting> outings;
    std::optional<application::records::lap_queries::OptimalSamples> selection;
    std::optional<ExportTarget> export_target;
};

// The outing's source and snapshot, from a context that must be a prepare query.
std::expected<PreparedOuting, ApplicationError> prepared_outing(OptimalSelection selection) {
    PreparedOuting outing{
        .context = std::move(selection.context), .source = {}, .snapshot = {}, .laps = {}};
    // Refers to the context in its new place, since `selection.context` has just been moved from.
    const Json& context = outing.context;
    if (!context.is_object() || context.value("query", Json()) != "prepare") {
        return std::unexpected(
            ApplicationError::invalid_arguments("Optimal sources require prepared boundaries."));
    }
    auto source = read_source_id(context.value("source", Json()));
    if (!source) {
        return std::unexpected(std::move(source.error()));
    }
    outing.source = *source;
    // Two levels are in play: the outer one tells whether the value could be read, the inner one
    // whether a snapshot was given. An empty inner value is kept and shows up as null in
    // `combined_selection`.
    auto snapshot = read_optional_uuid(context.value("snapshot", Json()));
    if (!snapshot) {
        return std::unexpected(std::move(snapshot.error()));
    }
    outing.snapshot = *snapshot;
    outing.laps = std::move(selection.laps);
    return outing;
}

std::expected<OptimalRequest, ApplicationError> read_request(Json arguments) {
    auto read = application::decode_operation_arguments<application::Record<OptimalLapRequest>>(
        std::move(arguments));
    if (!read) {
        return std::unexpected(std::move(read.error()));
    }
    OptimalRequest request{.outings = {},
                           .selection = std::move(read->selection),
                           .export_target = std::move(read->export_target)};
    // The request's order is kept, and later steps pair outings and views by index. The first
    // outing that cannot be read ends the whole request with its error.
    for (auto& selection : read->outings) {
        auto outing = prepared_outing(std::move(selection));
        if (!outing) {
            return std::unexpected(std::move(outing.error()));
        }
        request.outings.push_back(std::move(*outing));
    }
    return request;
}

// Holds one to four outings with no source repeated, at least one lap in each, no lap twice within
// an outing, and at most 32 laps in total.
bool selection_within_limits(const std::vector<PreparedOuting>& outings) {
    if (outings.empty() || outings.size() > max_optimal_outings) {
        return false;
    }
    std::set<Uuid> sources;
    std::size_t total = 0;
    for (const auto& outing : outings) {
        const std::set<Uuid> laps(outing.laps.begin(), outing.laps.end());
        // `insert` reports false for a source seen before, even if the two entries name different
        // snapshots, so an outing takes part with a single snapshot. The set of laps is smaller
        // than the list when a lap is repeated.
        if (!sources.insert(outing.source).second || outing.laps.empty() ||
            laps.size() != outing.laps.size()) {
            return false;
        }
        total += outing.laps.size();
    }
    return total <= max_optimal_laps;
}

// Restates the request in a normal form, with identities written by `to_string` and outings and
// laps in request order; both the complete and the unavailable reply carry it.
Json combined_selection(const std::vector<PreparedOuting>& outings) {
    Json list = Json::array();
    for (const auto& outing : outings) {
        Json laps = Json::array();
        for (const Uuid& lap : outing.laps) {
            laps.push_back(lap.to_string());
        }
        list.push_back(
            {{"source", outing.source.to_string()},
             {"snapshot", outing.snapshot ? Json(outing.snapshot->to_string()) : Json(nullptr)},
             {"laps", std::move(laps)}});
    }
    return {{"outings", std::move(list)}};
}

// Runs the outing's context as a lap preparation; its reply without `result`.
Outcome prepare_lap_boundaries(WorkerTelemetryState& state, const PreparedOuting& outing,
                               ExecutionTime deadline) {
    // Works on a copy, so the stored context keeps its "prepare" query; the other members, such as
    // source and snapshot, go through unchanged.
    Json context = outing.context;
    context["query"] = "__prepare_laps";
    auto reply = execute_telemetry_query(state, context, deadline);
    if (!reply) {
        return reply;
    }
    reply->erase("result");
    return reply;
}

}  // namespace

Outcome handle_telemetry_optimal(WorkerTelemetryState& state, Json arguments) {
    auto request = read_request(std::move(arguments));
    if (!request) {
        return std::unexpected(std::move(request.error()));
    }
    if (!selection_within_limits(request->outings)) {
        return std::unexpected(ApplicationError::invalid_arguments(
            "Select 1–32 distinct laps in total from 1–4 distinct "
            "outings, with one snapshot per outing."));
    }
    const bool with_export = request->export_target.has_value();
    // Refused this early because the export is made from a result that already holds samples. It
    // also means that the later return for a missing selection cannot swallow an export request.
    if (with_export && !request->selection) {
        return std::unexpected(
            ApplicationError::invalid_arguments("Optimal exports require a sample selection."));
    }
    if (request->selection) {
        // The window check is told whether an export follows, as is the page reader later on; both
        // must get the same flag and limits to judge the selection alike.
        if (auto window = analysis::check_optimal_sample_window(*request->selection, with_export,
                                                                analysis::standard_analysis_limits);
            !window) {
            return std::unexpected(std::move(window.error()));
        }
    }
    // Time starts to count only after the checks above. The outings share the 10 s: if four
    // preparations take 2 s each, 2 s are left for the composition and what follows.
    const ExecutionTime deadline = execution_deadline_after(execution_now(), optimal_slice);
    Json outings = Json::array();
    for (const auto& outing : request->outings) {
        auto prepared = prepare_lap_boundaries(state, outing, deadline);
        if (!prepared) {
            return prepared;
        }
        outings.push_back(std::move(*prepared));
    }
    // Views are made in a second pass, once all outings have been prepared, because `at()` offers
    // no error reply for a source that is absent.
    std::vector<analysis::SourceView> views;
    views.reserve(request->outings.size());
    for (const auto& outing : request->outings) {
        views.push_back(source_view(state.sources.at(outing.source), outing.source));
    }
    std::vector<analysis::OptimalOutingChoice> choices;
    for (std::size_t i = 0; i < views.size(); ++i) {
        // Each choice holds the address of an element of `views`, so that vector must be complete
        // before this loop and must not grow or go away while the choices are in use.
        choices.push_back({&views[i], request->outings[i].laps});
    }
    auto composition =
        analysis::compose_optimal_lap(choices, analysis::standard_analysis_limits, deadline);
    // An error here is a failed composition; a composition that worked but found no usable sector
    // set is an empty inner value, handled below.
    if (!composition) {
        return std::unexpected(std::move(composition.error()));
    }
    Json result = Json::object();
    // An export needs a lap to write, so the empty case is an error here, whereas without an
    // export it is a normal reply with the status "unavailable".
    if (!*composition && with_export) {
        return std::unexpected(ApplicationError::invalid_arguments(
            "No coherent complete sector set exists to export."));
    }
    if (!*composition) {
        result["status"] = "unavailable";
        result["reason"] =
            "No coherent complete sector set exists for the selected laps and track.";
        // Moving the outings is fine because this branch returns; the complete reply below moves
        // them on its own path.
        result["outings"] = std::move(outings);
        result["selection"] = combined_selection(request->outings);
        return result;
    }
    const auto& composed = **composition;
    const Uuid id = analysis::composed_optimal_identity(composed);
    result["id"] = id.to_string();
    result["status"] = "complete";
    result["selection"] = combined_selection(request->outings);
    result["outings"] = std::move(outings);
    // The last entry of the time channel is taken as the lap time. An empty channel gives 0.0, as
    // calling `back()` on an empty vector is undefined.
    result["time"] = composed.lap.times.empty() ? 0.0 : composed.lap.times.back();
    result["unit"] = "s";
    result["sectors"] = analysis::composed_optimal_sectors(composed, id);
    result["synthetic"] = true;
    result["algorithm"] = "native_fastest_complete_sector";
    result["snapshot_semantics"] = "one_coherent_revision_per_outing";
    result["track_compatibility"] = "matching_geometry_and_sector_boundaries";
    if (!request->selection) {
        return result;
    }
    // Runs under the deadline set before the preparations, so it has only the time they and the
    // composition left over.
    auto samples = analysis::optimal_samples_page(composed, *request->selection, with_export,
                                                  analysis::standard_analysis_limits, deadline);
    if (!samples) {
        return samples;
    }
    result["samples"] = std::move(*samples);
    if (!with_export) {
        return result;
    }
    // The export takes over the finished result, samples included, and its outcome is the reply,
    // so a failed export fails the request even though the lap was composed.
    return export_optimal_samples(std::move(result), *request->export_target, deadline);
}

}  // namespace kelvanor::worker
