/*
 * Answers a telemetry query from a source the worker holds. The arguments are read and matched to
 * the source's held boundary, its laps are brought to the query's track context, request math is
 * laid over it, and the evaluated kind is wrapped with metadata describing the source. Track,
 * laps, context revision and overlay live on the shared source, so the context comes before the
 * math and the overlay is gone again when the query ends. A query that needs none of those changes
 * can instead go through check_telemetry_query, reads_source_only and evaluate_checked_query,
 * which leave the source as it was.
 */
#include "kelvanor-worker/telemetry/telemetry_query.hpp"

#include <algorithm>
#include <cmath>

#include "kelvanor-application/track_identities.hpp"
#include "kelvanor-worker/telemetry/live_replay.hpp"
#include "query_support.hpp"
#include "request_math.hpp"
#include "telemetry-lib/track/track_json.hpp"

namespace kelvanor::worker {
namespace {

using application::ApplicationError;
using application::ErrorCode;
using application::Outcome;
namespace records = application::records::worker;

// Time one query may use, including what its source's preparation and deferred work have already
// taken: with 2 s of preparation and 1 s deferred, 4.5 s remain.
constexpr ExecutionDuration query_slice = std::chrono::milliseconds(7500);
// Both limits are inclusive: 65,536 points pass and 65,537 are refused.
constexpr std::size_t max_track_points = 65'536;
constexpr std::size_t max_track_sectors = 64;

ApplicationError error(ErrorCode code, std::string_view message) {
    return ApplicationError::make(code, message);
}

ApplicationError slice_exceeded() {
    return error(ErrorCode::limit_exceeded, "Track analysis exceeded its execution slice.");
}

// The kinds a reduced recorded input answers; the series kinds only over
// request math channels, which are computed over it.
bool reduced_input_answers(std::size_t kind, bool with_math) {
    // The cases are positions of the alternatives in the query kind variant, so reordering or
    // inserting an alternative changes which kinds are admitted without any compile error. An
    // index not listed, such as 0 or 6, is refused even with request math.
    switch (kind) {
        case 1:
        case 2:
        case 3:
        case 4:
        case 5:
        case 7:
        case 10:
        case 12:
        case 14:
            return true;
        case 8:
        case 9:
        case 11:
        case 13:
            return with_math;
        default:
            return false;
    }
}

// The record count a query must name in its through member: the accepted ordinal of a complete
// source, or the projected record count of a reduced one. Only a reduced source restricts the
// query kind.
std::expected<std::uint64_t, ApplicationError> held_boundary(const AdmittedSource& source,
                                                             const records::TelemetryQuery& query) {
    if (!source.is_reduced()) {
        return source.accepted_ordinal;
    }
    if (!reduced_input_answers(query.kind.value.index(), !query.math.empty())) {
        return std::unexpected(error(ErrorCode::invalid_arguments,
                                     "This query requires a complete source, not a reduced "
                                     "recorded input."));
    }
    // Relies on a reduced source carrying both its recorded data and a projection record count.
    return *source.recorded->projection_source_records;
}

bool finite(const telemetry::Point& point) {
    return std::isfinite(point.lat) && std::isfinite(point.lon);
}

bool within_analysis_limits(const telemetry::TrackFields& track) {
    // The sizes are tested before the loops, which bounds the work on an oversized track. An empty
    // point list passes, while an empty sector list does not.
    if (track.points.size() > max_track_points || track.sectors.empty() ||
        track.sectors.size() > max_track_sectors || !finite(track.finish_point)) {
        return false;
    }
    for (const auto& point : track.points) {
        if (!finite(point)) {
            return false;
        }
    }
    for (const auto& sector : track.sectors) {
        if (!finite(sector.start_point)) {
            return false;
        }
    }
    return true;
}

// The limits are judged on the members as read, so that a track without
// sectors gets the limits' message rather than the reader's.
std::expected<telemetry::TrackHandle, ApplicationError> read_context_track(const Json& value) {
    // A context that is no object, one without a track and one whose track is null all succeed
    // with a null handle, meaning laps without a track; only a track that is present can fail.
    const auto found = value.is_object() ? value.find("track") : value.end();
    if (!value.is_object() || found == value.end() || found->is_null()) {
        return nullptr;
    }
    auto track = telemetry::track_fields_from_json_value(*found);
    if (!track) {
        return std::unexpected(error(ErrorCode::invalid_arguments, track.error()));
    }
    if (!within_analysis_limits(*track)) {
        return std::unexpected(
            error(ErrorCode::invalid_arguments,
                  "Track context exceeds the analysis limits or contains invalid geometry."));
    }
    return std::make_shared<const telemetry::Track>(
        telemetry::track_from_fields(std::move(*track)));
}

// Anything but a JSON true counts as false, so a missing key, null or the number 1 leaves the flag
// off and raises no error.
bool context_flag(const Json& value, const char* key) {
    if (!value.is_object()) {
        return false;
    }
    const auto found = value.find(key);
    return found != value.end() && found->is_boolean() && found->get<bool>();
}

// Re-detects the source's laps against the context's track (or none). Nothing
// of the source changes when the slice runs out.
std::expected<void, ApplicationError> redetect_laps(AdmittedSource& source,
                                                    const telemetry::TrackHandle& track,
                                                    bool finished, ExecutionTime deadline) {
    if (source.is_recorded()) {
        // The laps are detected into a local and replace the source's only on success. The
        // finished flag plays no part for a recorded source.
        auto laps = detect_laps_within_slice(*source.completed_storage, track, deadline);
        if (!laps) {
            return std::unexpected(slice_exceeded());
        }
        source.recorded_laps = std::move(*laps);
        return {};
    }
    // The replay runs beside the live outing and is installed only once it has covered the whole
    // sample count of the outing's storage; running out of time before that discards the replay
    // alone.
    LiveReplay replay = LiveReplay::over(source.live_outing, track);
    const auto received = telemetry::TelemetryFile::from_storage(source.live_outing.storage());
    if (!replay.advance_within(received.sample_count(), deadline)) {
        return std::unexpected(slice_exceeded());
    }
    (void)std::move(replay).install_into(source.live_outing);  // its outcome is for views
    // Finishing comes after the install, so that it acts on the replayed outing and not on the one
    // being replaced.
    if (finished) {
        (void)
            source.live_outing.finish();  // its outcome is for views, which the worker has none of
    }
    return {};
}

// Makes the context the source's current one: resolves its track, detects the laps again and then
// records the context's revision, flag and identities. A failure in either of the first two steps
// leaves the earlier context in place.
std::expected<void, ApplicationError> apply_context(AdmittedSource& source, const Uuid& id,
                                                    const records::SourceContext& context,
                                                    ExecutionTime deadline) {
    auto track = resolve_context_track(id, context);
    if (!track) {
        return std::unexpected(std::move(track.error()));
    }
    if (auto detected =
            redetect_laps(source, track->track, context_flag(context.value, "finished"), deadline);
        !detected) {
        return std::unexpected(std::move(detected.error()));
    }
    // Written only after the laps are in place, because bring_to_context skips detection when this
    // revision matches. Set earlier, a detection that ran out of time would look applied, and the
    // next query would be answered from the old laps.
    source.context_revision = context.revision;
    source.disconnected = context_flag(context.value, "disconnected");
    source.track = track->track_id;
    source.track_definition = track->definition_id;
    return {};
}

std::expected<void, ApplicationError> bring_to_context(AdmittedSource& source, const Uuid& id,
                                                       const records::TelemetryQuery& query,
                                                       ExecutionTime deadline) {
    if (query.analysis_context) {
        const auto& context = *query.analysis_context;
        // The source must have reached the input revision the context was made for: a context for
        // revision 5 is refused at 4 and accepted at 5 or 6.
        if (!source.native_revision || *source.native_revision < context.native_revision) {
            return std::unexpected(error(ErrorCode::invalid_arguments,
                                         "The context requires a later input revision."));
        }
        // Tested for inequality, not order, so going back to a lower context revision also detects
        // the laps again, while repeating the same revision costs nothing.
        if (source.context_revision != context.revision) {
            return apply_context(source, id, context, deadline);
        }
    }
    // Only a context changes the laps: without one a recorded source keeps those of the
    // context last applied, and none before the first.
    return {};
}

// Must be called after the context is applied, since the context revision and track identities are
// read from the source as it stands and have to describe the laps the result was computed from.
QueryMetadata query_metadata(const AdmittedSource& source, const records::TelemetryQuery& query,
                             std::uint64_t boundary) {
    return QueryMetadata{
        .source = query.source,
        .snapshot = query.snapshot,
        .download = source.download,
        .input_boundary = boundary,
        .native_revision = source.native_revision,
        .context_revision = source.context_revision,
        .track = source.track,
        .track_definition = source.track_definition,
        .absolute_start_microseconds = source.stream_header.start_time_microseconds};
}

Json optional_uuid(const std::optional<Uuid>& id) {
    return id ? Json(id->to_string()) : Json(nullptr);
}

template <typename T>
Json optional_value(const std::optional<T>& value) {
    return value ? Json(*value) : Json(nullptr);
}

// The kinds whose evaluation only reads the source's columns and laps: no
// script runs and nothing is written.
bool runs_no_script(const records::QueryKind& kind) {
    // One aggregation that is not native is enough to rule the query out; an empty list passes.
    if (const auto* aggregate = std::get_if<records::AggregateKind>(&kind.value)) {
        return std::all_of(
            aggregate->aggregations.begin(), aggregate->aggregations.end(),
            [](const records::RangeAggregation& entry) {
                return std::holds_alternative<records::NativeAggregation>(entry.value);
            });
    }
    // A kind missing from this list counts as one that may run a script, so a new kind stays off
    // the read-only path until it is added here.
    return std::holds_alternative<records::RawKind>(kind.value) ||
           std::holds_alternative<records::PlotKind>(kind.value) ||
           std::holds_alternative<records::ResampledKind>(kind.value) ||
           std::holds_alternative<records::EventsKind>(kind.value) ||
           std::holds_alternative<records::LapsKind>(kind.value) ||
           std::holds_alternative<records::LapChannelsKind>(kind.value) ||
           std::holds_alternative<records::CompareLapsKind>(kind.value) ||
           std::holds_alternative<records::OptimalLapKind>(kind.value);
}

}  // namespace

std::expected<ContextTrack, ApplicationError> resolve_context_track(
    const Uuid& source, const records::SourceContext& context) {
    auto track = read_context_track(context.value);
    if (!track) {
        return std::unexpected(std::move(track.error()));
    }
    ContextTrack resolved{.track = *track, .track_id = {}, .definition_id = {}};
    if (*track) {
        // The identities come from the track written back to JSON after reading, so they follow
        // the track as understood and not the context's own rendering of it. Without a track both
        // stay empty.
        const auto identities =
            application::track_identities_of_text(source, telemetry::track_to_json(**track));
        resolved.track_id = identities.track;
        resolved.definition_id = identities.definition;
    }
    return resolved;
}

// Every key is set on each reply, with null for a value the source or query lacks, so a reader can
// tell the keys apart from optional additions such as "math".
Json build_recorded_metadata(const QueryMetadata& metadata, Json result) {
    Json reply = Json::object();
    reply["source"] = metadata.source.to_string();
    reply["snapshot"] = optional_uuid(metadata.snapshot);
    reply["download"] = metadata.download ? *metadata.download : Json(nullptr);
    reply["input_boundary"] = metadata.input_boundary;
    reply["native_revision"] = optional_value(metadata.native_revision);
    reply["context_revision"] = optional_value(metadata.context_revision);
    reply["track"] = optional_uuid(metadata.track);
    reply["track_definition"] = optional_uuid(metadata.track_definition);
    reply["time_origin"] = "seconds_since_outing_start";
    reply["absolute_start_microseconds"] = optional_value(metadata.absolute_start_microseconds);
    reply["result"] = std::move(result);
    return reply;
}

Outcome handle_telemetry_query(WorkerTelemetryState& state, Json arguments) {
    const ExecutionDuration spent = state.preparation_duration + state.deferred_duration;
    // Cleared as soon as it has been charged, so that the next query does not pay for the same
    // deferred work again.
    state.deferred_duration = {};
    // Clamped at zero: after 8 s already spent the deadline is the present moment, not one in the
    // past.
    const ExecutionDuration remaining =
        spent >= query_slice ? ExecutionDuration(0) : query_slice - spent;
    return execute_telemetry_query(state, std::move(arguments),
                                   execution_deadline_after(execution_now(), remaining));
}

// Reads the arguments and finds their source without changing it. The result points into
// state.sources, so it may be used only while that entry remains there.
std::expected<CheckedQuery, ApplicationError> check_telemetry_query(WorkerTelemetryState& state,
                                                                    Json arguments) {
    auto query = records::read_telemetry_query(std::move(arguments));
    if (!query) {
        return std::unexpected(ApplicationError::invalid_arguments(query.error()));
    }
    const auto found = state.sources.find(query->source);
    if (found == state.sources.end()) {
        return std::unexpected(
            error(ErrorCode::unavailable, "The telemetry source is not in this worker."));
    }
    AdmittedSource& source = found->second;
    // Comes before the boundary comparison, so a kind that a reduced source cannot answer is
    // reported as invalid arguments even when the boundary differs as well.
    auto boundary = held_boundary(source, *query);
    if (!boundary) {
        return std::unexpected(std::move(boundary.error()));
    }
    // The match is exact: a query through record 120 conflicts with a source already at 121,
    // because its answer would include data the query did not name. A source with work pending is
    // refused too.
    if (*boundary != query->through || source.native_revision != query->native_revision ||
        source.pending) {
        return std::unexpected(error(ErrorCode::conflict,
                                     "The worker does not hold the requested coherent telemetry "
                                     "boundary."));
    }
    // Lap detection dereferences the completed storage of a recorded source, so none may pass
    // without it.
    if (source.is_recorded() && !source.completed_storage) {
        return std::unexpected(
            error(ErrorCode::invalid_arguments, "Recorded publication is incomplete."));
    }
    return CheckedQuery{.query = std::move(*query), .source = &source, .boundary = *boundary};
}

// Tells whether the query can be answered without writing to the source. Request math, an overlay
// still set on the source, a kind that may run a script or a context yet to be applied each make
// this false.
bool reads_source_only(const CheckedQuery& checked) {
    const records::TelemetryQuery& query = checked.query;
    const AdmittedSource& source = *checked.source;
    if (!query.math.empty() || source.math_overlay || !runs_no_script(query.kind)) {
        return false;
    }
    // A context whose revision is applied already changes nothing; a later input revision
    // is refused without a change.
    return !query.analysis_context || source.context_revision == query.analysis_context->revision ||
           !source.native_revision ||
           *source.native_revision < query.analysis_context->native_revision;
}

// Expects a query for which reads_source_only returned true. It applies neither context nor math,
// so a context with another revision would be answered from the laps already there.
Outcome evaluate_checked_query(CheckedQuery& checked, ExecutionTime deadline) {
    const AdmittedSource& source = *checked.source;
    records::TelemetryQuery& query = checked.query;
    // This path does not go through bring_to_context, so its refusal is repeated here with the
    // same message.
    if (query.analysis_context &&
        (!source.native_revision ||
         *source.native_revision < query.analysis_context->native_revision)) {
        return std::unexpected(
            error(ErrorCode::invalid_arguments, "The context requires a later input revision."));
    }
    // The math channels are moved out of the query here; the metadata built below reads only its
    // other members.
    auto result = evaluate_query_kind(source, query.source, query.snapshot, query.kind,
                                      std::move(query.math_channels), deadline);
    if (!result) {
        return std::unexpected(std::move(result.error()));
    }
    return build_recorded_metadata(query_metadata(source, query, checked.boundary),
                                   std::move(*result));
}

// The full path, which may change the source. An applied context outlives the query, even when the
// math or the evaluation then fails; the overlay does not.
Outcome execute_telemetry_query(WorkerTelemetryState& state, Json arguments,
                                ExecutionTime deadline) {
    auto checked = check_telemetry_query(state, std::move(arguments));
    if (!checked) {
        return std::unexpected(std::move(checked.error()));
    }
    records::TelemetryQuery& query = checked->query;
    AdmittedSource& source = *checked->source;
    // Dropped before anything can return early, so that no exit below leaves an earlier request's
    // math on the source.
    source.math_overlay.reset();
    if (auto brought = bring_to_context(source, query.source, query, deadline); !brought) {
        return std::unexpected(std::move(brought.error()));
    }
    // Prepared after the context, so the math sees the source with the laps this query asks for.
    auto overlay = prepare_request_math(state, query.source, query.math, deadline);
    if (!overlay) {
        return std::unexpected(std::move(overlay.error()));
    }
    source.math_overlay = *overlay;
    auto result = evaluate_query_kind(source, query.source, query.snapshot, query.kind,
                                      std::move(query.math_channels), deadline);
    // Removed before the result is examined, so success and failure both leave the source without
    // this request's math. The local overlay is kept for the description added to the reply.
    source.math_overlay.reset();
    if (!result) {
        return std::unexpected(std::move(result.error()));
    }
    Json reply = build_recorded_metadata(query_metadata(source, query, checked->boundary),
                                         std::move(*result));
    if (*overlay) {
        reply["math"] = (*overlay)->description;
    }
    return reply;
}

}  // namespace kelvanor::worker
