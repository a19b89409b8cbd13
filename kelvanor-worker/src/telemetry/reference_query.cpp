/*
 * Answers a query that sets a target outing against a reference lap, which may lie in the same
 * outing or in another. The handler checks both prepare queries, prepares both sides, evaluates
 * the request's math channels for the target and builds a view of each side; analyse then runs the
 * selected analysis, and an optional export writes its page to an archive. One deadline covers all
 * of these steps. The math overlay is attached to the target source in the worker state, so it has
 * to come off again before the handler returns.
 */
#include "kelvanor-worker/telemetry/reference_query.hpp"

#include "kelvanor-analysis-core/laps/lap_comparison.hpp"
#include "kelvanor-analysis-core/laps/lap_sample_page.hpp"
#include "kelvanor-analysis-core/laps/lap_selection.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-worker/telemetry/telemetry_query.hpp"
#include "query_support.hpp"
#include "reference_boundaries.hpp"
#include "request_math.hpp"
#include "sample_exports.hpp"
#include "script_previews.hpp"

namespace kelvanor::worker {
namespace {

using application::ApplicationError;
using application::ErrorCode;
using application::Outcome;
namespace lap_queries = application::records::lap_queries;

// The handler takes durations charged earlier off this, so with 3 s already charged, 7 s remain
// for both preparations, the math, the analysis and the export together.
constexpr ExecutionDuration reference_slice = std::chrono::seconds(10);

// The two prepare queries stay raw JSON: decoding accepts any value for them, and the handler
// tests their shape. Since export is a C++ keyword, the member is target_export while its key in
// the arguments is "export".
struct ReferenceRequest {
    Json target{};
    Json reference{};
    Uuid reference_lap{};
    lap_queries::ReferencedSelection selection{};
    std::optional<ExportTarget> target_export{};
    std::vector<application::records::worker::MathSpec> math{};
    static const application::RecordSpec<ReferenceRequest>& spec();
};

const application::RecordSpec<ReferenceRequest>& ReferenceRequest::spec() {
    using application::field;
    using application::Record;
    namespace kinds = application::kinds;
    using S = ReferenceRequest;
    // Built on the first call and then shared, so the returned reference stays valid between
    // requests.
    static const auto spec = application::declare_record<S>(
        {.name = "Request", .identity = "kelvanor_analysis::references::Request"},
        {field<&S::target, kinds::AnyValue>(
             "target", {.description = "the prepare query of the analysed outing"}),
         field<&S::reference, kinds::AnyValue>(
             "reference", {.description = "the prepare query of the reference outing"}),
         field<&S::reference_lap, kinds::UuidText>("reference_lap",
                                                   {.description = "the reference lap"}),
         field<&S::selection, application::TaggedEnum<lap_queries::ReferencedSelection>>(
             "selection", {.description = "what to compare"}),
         field<&S::target_export, kinds::Optional<Record<ExportTarget>>>(
             "export", {.description = "an export archive of the channels page"}),
         field<&S::math, application::records::worker::MathSpecs>(
             "math",
             {.defaulted = true, .description = "math channels defined for this request"})});
    return spec;
}

std::expected<ReferenceRequest, ApplicationError> read_request(Json arguments) {
    return application::decode_operation_arguments<application::Record<ReferenceRequest>>(
        std::move(arguments));
}

bool is_channels(const lap_queries::ReferencedSelection& selection) {
    return std::holds_alternative<lap_queries::ReferencedChannels>(selection.value);
}

// Holds references and a pointer but owns nothing except the flag and the deadline, so the views
// and the lap id must outlive the call to analyse.
struct AnalysisSides {
    const analysis::SourceView& target;
    const analysis::SourceView* reference;  // none in the same outing
    const Uuid& reference_lap;
    bool export_page;
    ExecutionTime deadline;
};

// Picks the analysis by the alternative that the selection holds. The last case uses std::get
// without a test, so a newly added alternative needs its own branch before it, or it would throw
// std::bad_variant_access.
Outcome analyse(const lap_queries::ReferencedSelection& selection, const AnalysisSides& sides) {
    const auto& limits = analysis::standard_analysis_limits;
    if (const auto* channels = std::get_if<lap_queries::ReferencedChannels>(&selection.value)) {
        const analysis::LapSampleRequest request{.laps = channels->laps,
                                                 .reference = sides.reference_lap,
                                                 .channels = channels->channels,
                                                 .axis = channels->axis,
                                                 .offset = channels->offset,
                                                 .limit = channels->limit};
        return analysis::lap_sample_page(sides.target, sides.reference, request, sides.export_page,
                                         limits, sides.deadline);
    }
    if (const auto* compare = std::get_if<lap_queries::ReferencedCompare>(&selection.value)) {
        return analysis::compare_with_reference(sides.target, sides.reference, compare->laps,
                                                sides.reference_lap, limits, sides.deadline);
    }
    const auto& preview = std::get<lap_queries::ReferencedPreview>(selection.value);
    // The other two analyses are given the null pointer as it is, but the preview request takes
    // the address of a view, so in the same outing the target's own view is used.
    const analysis::SourceView& reference = sides.reference ? *sides.reference : sides.target;
    return run_reference_preview(sides.target,
                                 {.script = preview.script,
                                  .modules = preview.modules,
                                  .settings = preview.settings,
                                  .lap = preview.lap,
                                  .overrides = preview.overrides,
                                  .max_points = preview.max_points},
                                 analysis::ReferenceLapRequest{&reference, sides.reference_lap},
                                 sides.deadline);
}

}  // namespace

Outcome handle_telemetry_reference(WorkerTelemetryState& state, Json arguments) {
    auto request = read_request(std::move(arguments));
    if (!request) {
        return std::unexpected(std::move(request.error()));
    }
    // A query without a `query` member is refused too, because the missing member reads as null
    // and not as "prepare". The object test comes first so that value is asked only of objects.
    for (const Json* context : {&request->target, &request->reference}) {
        if (!context->is_object() || context->value("query", Json()) != "prepare") {
            return std::unexpected(ApplicationError::invalid_arguments(
                "Reference queries require prepared source boundaries."));
        }
    }
    // This compares the queries alone, so a mismatch is refused before either outing is prepared
    // and before the deferred duration is consumed.
    if (auto checked = check_same_outing_reference(
            request->target, request->reference,
            "A reference in the same outing must use the same coherent snapshot.");
        !checked) {
        return std::unexpected(std::move(checked.error()));
    }
    // Taken once per request: the call consumes the deferred duration, so a second call would no
    // longer subtract it.
    const ExecutionTime deadline = take_execution_slice(state, reference_slice);
    auto target_reply = prepare_lap_boundaries(state, request->target, deadline);
    if (!target_reply) {
        return target_reply;
    }
    auto reference_reply = prepare_lap_boundaries(state, request->reference, deadline);
    if (!reference_reply) {
        return reference_reply;
    }
    auto target_id = reply_source(*target_reply);
    auto reference_id = reply_source(*reference_reply);
    if (!target_id || !reference_id) {
        return std::unexpected(!target_id ? target_id.error() : reference_id.error());
    }
    // Both sides are prepared by now, so a failed preparation is reported ahead of this refusal,
    // but no math script has run yet.
    if (!request->math.empty() && !is_channels(request->selection)) {
        return std::unexpected(
            ApplicationError::invalid_arguments("Math channels apply to a channels selection."));
    }
    auto overlay = prepare_request_math(state, *target_id, request->math, deadline);
    if (!overlay) {
        return std::unexpected(std::move(overlay.error()));
    }
    // In the same outing both ids are equal and these two names refer to one object, so a change
    // made through target also shows through reference.
    AdmittedSource& target = state.sources.at(*target_id);
    const AdmittedSource& reference = state.sources.at(*reference_id);
    const bool same_outing = *target_id == *reference_id;
    const analysis::SourceView reference_view = source_view(reference, *reference_id);
    // Attached between the two views, so that the reference view is built without the math
    // channels even when both sides are one source. A request without math stores a null overlay
    // here.
    target.math_overlay = *overlay;
    const analysis::SourceView target_view = source_view(target, *target_id);
    // Every return from here on goes through finish, which takes the overlay off the source. If it
    // stayed, evaluate_request_math would refuse the next set of definitions for this source, and
    // provenance_map would report math that a later export did not ask for.
    auto finish = [&](Outcome outcome) {
        state.sources.at(*target_id).math_overlay.reset();
        return outcome;
    };
    if (!same_outing) {
        if (auto same = check_reference_track(target_view, reference_view); !same) {
            return finish(std::unexpected(std::move(same.error())));
        }
    }
    if (request->target_export && !is_channels(request->selection)) {
        return finish(std::unexpected(
            ApplicationError::invalid_arguments("Sample exports require a channels selection.")));
    }
    // The null reference stands for the same outing: the reference lap is then one of the target's
    // own.
    auto result = analyse(request->selection,
                          {target_view, same_outing ? nullptr : &reference_view,
                           request->reference_lap, request->target_export.has_value(), deadline});
    if (!result) {
        return finish(std::unexpected(std::move(result.error())));
    }
    // A result that is ready only at or after the deadline is dropped, even though the analysis
    // itself succeeded.
    if (execution_now() >= deadline) {
        return finish(std::unexpected(ApplicationError::make(
            ErrorCode::limit_exceeded,
            "Reference analysis exceeded its execution slice. Select fewer laps or channels.")));
    }
    const Json reference_context = label_reference_lap(*reference_reply, request->reference_lap);
    if (request->target_export) {
        // The snapshot id only feeds the export's provenance, so a missing or unreadable one is
        // recorded as null and does not fail the request.
        const Json snapshot = target_reply->value("snapshot", Json());
        std::optional<Uuid> snapshot_id;
        if (snapshot.is_string()) {
            if (auto id = application::parse_uuid(snapshot.get<std::string>())) {
                snapshot_id = *id;
            }
        }
        const Json query =
            application::write_value<application::TaggedEnum<lap_queries::ReferencedSelection>>(
                request->selection);
        // The export's outcome replaces the page, so the reply carries what the archive writer
        // returned and not the samples. The overlay is still attached at this point, which is how
        // the math description gets into the archive's provenance.
        result =
            export_lap_channel_samples(target, *target_id, snapshot_id, *request->target_export,
                                       query, *result, reference_context, deadline);
        if (!result) {
            return finish(std::unexpected(std::move(result.error())));
        }
    }
    // target_reply is moved away here, so anything needed from it, such as the snapshot, has to be
    // read earlier.
    Json reply = attach_reference_result(std::move(*target_reply), reference_context,
                                         std::move(*result), same_outing);
    if (*overlay) {
        reply["math"] = (*overlay)->description;
    }
    return finish(std::move(reply));
}

}  // namespace kelvanor::worker
