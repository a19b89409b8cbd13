/*
 * Answers a detector request for a target and a reference lap. The JSON is decoded and
 * cross-checked first, then the lap boundaries of both sides are prepared, their sources are
 * looked up in the worker state, and the analysis engine runs the query over views of them. One
 * deadline covers the preparations and the query. Each step returns its error at once, so the
 * later ones can rely on the earlier having succeeded.
 */
#include "kelvanor-worker/telemetry/detector_query.hpp"

#include "detector_selection.hpp"
#include "kelvanor-analysis-core/laps/lap_selection.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "query_support.hpp"
#include "reference_boundaries.hpp"

namespace kelvanor::worker {
namespace {

using application::ApplicationError;
using application::ErrorCode;
using application::Outcome;
namespace kinds = application::kinds;

// Taken once per request, not per step: if the full slice is granted and the two preparations use
// 7 seconds, the query has 3 left.
constexpr ExecutionDuration detector_slice = std::chrono::seconds(10);

// The reference as it arrives. The context stays undecoded JSON because prepare_lap_boundaries
// takes it in that form.
struct ReferenceLapRequestSide {
    Json context;
    Uuid lap{};
    static const application::RecordSpec<ReferenceLapRequestSide>& spec();
};

struct DetectorRequestMembers {
    Json target;
    ReferenceLapRequestSide reference{};
    application::records::worker::DetectorSelection selection{};
    static const application::RecordSpec<DetectorRequestMembers>& spec();
};

const application::RecordSpec<ReferenceLapRequestSide>& ReferenceLapRequestSide::spec() {
    using R = ReferenceLapRequestSide;
    // Built on the first call and kept for the life of the program, since callers get a reference
    // to it.
    static const auto spec = application::declare_record<R>(
        {.name = "Reference", .identity = "kelvanor_analysis::detector::Reference"},
        {application::field<&R::context, kinds::AnyValue>("context"),
         application::field<&R::lap, kinds::UuidText>("lap")});
    return spec;
}

const application::RecordSpec<DetectorRequestMembers>& DetectorRequestMembers::spec() {
    using R = DetectorRequestMembers;
    static const auto spec = application::declare_record<R>(
        {.name = "Request", .identity = "kelvanor_analysis::detector::Request"},
        {application::field<&R::target, kinds::AnyValue>("target"),
         application::field<&R::reference, application::Record<ReferenceLapRequestSide>>(
             "reference"),
         application::field<&R::selection,
                            application::Record<application::records::worker::DetectorSelection>>(
             "selection")});
    return spec;
}

// The request after decoding, with the reference flattened and the selection already turned into
// the engine's query.
struct DetectorRequest {
    Json target;
    Json reference_context;
    Uuid reference_lap{};
    analysis::DetectorQuery selection;
};

// Takes the JSON by value and moves its parts through, so large contexts need not be copied. A
// decoding failure becomes an invalid-arguments error with the decoder's text.
std::expected<DetectorRequest, ApplicationError> read_request(Json arguments) {
    auto members =
        application::read_value<application::Record<DetectorRequestMembers>>(std::move(arguments));
    if (!members) {
        return std::unexpected(ApplicationError::invalid_arguments(members.error()));
    }
    return DetectorRequest{std::move(members->target), std::move(members->reference.context),
                           members->reference.lap,
                           to_detector_query(std::move(members->selection))};
}

}  // namespace

Outcome handle_telemetry_detector(WorkerTelemetryState& state, Json arguments) {
    auto request = read_request(std::move(arguments));
    if (!request) {
        return std::unexpected(std::move(request.error()));
    }
    // The reference lap arrives twice, in the selection and beside its context. Both go to the
    // engine below, so they must name the same lap.
    if (request->selection.reference != request->reference_lap) {
        return std::unexpected(ApplicationError::invalid_arguments(
            "Detector selection and reference context disagree."));
    }
    // Checked before the slice is taken, so contradictory contexts cost no preparation.
    if (auto same = check_same_outing_reference(
            request->target, request->reference_context,
            "A reference in the same outing must reuse the same snapshot.");
        !same) {
        return std::unexpected(std::move(same.error()));
    }
    const ExecutionTime deadline = take_execution_slice(state, detector_slice);
    auto target_reply = prepare_lap_boundaries(state, request->target, deadline);
    if (!target_reply) {
        return target_reply;
    }
    auto reference_reply = prepare_lap_boundaries(state, request->reference_context, deadline);
    if (!reference_reply) {
        return reference_reply;
    }
    auto target_id = reply_source(*target_reply);
    auto reference_id = reply_source(*reference_reply);
    // When both replies lack a source, the target's error is the one reported.
    if (!target_id || !reference_id) {
        return std::unexpected(!target_id ? target_id.error() : reference_id.error());
    }
    // Looked up only after both preparations, because each of them works on the mutable state.
    // Both iterators are checked against end before the views dereference them.
    const auto target = state.sources.find(*target_id);
    const auto reference = state.sources.find(*reference_id);
    if (target == state.sources.end() || reference == state.sources.end()) {
        return std::unexpected(ApplicationError::make(
            ErrorCode::internal, "A prepared source is no longer held by this worker."));
    }
    // Equal ids mean both views show one entry, so comparing its track with itself is skipped.
    const bool same_outing = *target_id == *reference_id;
    const analysis::SourceView target_view = source_view(target->second, *target_id);
    const analysis::SourceView reference_view = source_view(reference->second, *reference_id);
    if (!same_outing) {
        if (auto same = check_reference_track(target_view, reference_view); !same) {
            return std::unexpected(std::move(same.error()));
        }
    }
    // The request holds a pointer to reference_view, which must therefore outlive this call.
    auto result = analysis::query_detector_events(
        request->selection, target_view,
        analysis::ReferenceLapRequest{&reference_view, request->reference_lap},
        analysis::standard_analysis_limits, deadline);
    if (!result) {
        return result;
    }
    // A result that arrives exactly at the deadline or later is dropped, even if it is complete.
    if (execution_now() >= deadline) {
        return std::unexpected(ApplicationError::make(
            ErrorCode::limit_exceeded,
            "Preview exceeded its execution slice. Use fewer inputs or a smaller outing."));
    }
    // The target's reply is given up here and becomes the base of the answer; nothing may use it
    // afterwards.
    return attach_reference_result(std::move(*target_reply),
                                   label_reference_lap(*reference_reply, request->reference_lap),
                                   std::move(*result), same_outing);
}

}  // namespace kelvanor::worker
