/*
 * Turns the arguments of a recorded package operation into a typed request and derives what such
 * operations share: the package boundary, the track identities and the reply metadata. A private
 * record first splits the arguments into header and query, both still JSON, and each is then read
 * into its typed form. The functions that follow work from the parsed request or its header by
 * const reference and change neither, so they need no order among themselves.
 */
#include "recorded_request.hpp"

#include <algorithm>
#include <limits>

#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/record_declaration.hpp"
#include "telemetry-lib/recorded/recorded_header_json.hpp"
#include "telemetry-lib/recorded/recorded_limits.hpp"
#include "track_provenance.hpp"

namespace kelvanor::worker {
namespace {

using application::ApplicationError;
using application::ErrorCode;
namespace records = application::records::worker;

// The query, read where its key stands so that its fault is told before those
// of later members; the header is any value here, read once the request is.
struct QueryValue {
    using Value = Json;
    // The query's reader takes what it reads, so it checks a copy of the form that is kept.
    static application::ReadResult read(Json& value, Value& out, const application::ReadContext&) {
        if (auto query = records::read_telemetry_query(Json(value)); !query) {
            return std::unexpected(std::move(query.error()));
        }
        // The parsed query is dropped and its JSON kept, so `parse_recorded_request` reads it a
        // second time to get the typed form.
        out = std::move(value);
        return {};
    }
    static Json write(const Value& value) { return value; }
    // The schema admits any value, so the stricter rule in `read` shows only when a request is
    // decoded.
    static application::SchemaType schema_type() {
        return application::kinds::AnyValue::schema_type();
    }
};

struct RecordedRequest {
    Json header{};
    Json query{};
    static const application::RecordSpec<RecordedRequest>& spec();
};

const application::RecordSpec<RecordedRequest>& RecordedRequest::spec() {
    using application::field;
    namespace kinds = application::kinds;
    // Built on the first call and shared by later ones, which is why a reference can be returned.
    static const auto spec = application::declare_record<RecordedRequest>(
        {.name = "Request", .identity = "kelvanor_analysis::recorded::Request"},
        {field<&RecordedRequest::header, kinds::AnyValue>(
             "header", {.description = "the recorded header of the package"}),
         field<&RecordedRequest::query, QueryValue>(
             "query", {.description = "the query over the package"})});
    return spec;
}

// Tests before adding, because an unsigned sum would wrap silently. The largest value plus 0 still
// fits; plus 1 it gives nothing.
std::optional<std::uint64_t> checked_add(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::nullopt : std::optional(a + b);
}

// Rounds up without adding to `count`, which could wrap near the top of the range. At 10 per
// chunk, 0 makes 0 chunks, 20 makes 2 and 21 makes 3. `per_chunk` must not be zero.
std::uint64_t chunks_of(std::uint64_t count, std::uint64_t per_chunk) {
    return count / per_chunk + (count % per_chunk != 0 ? 1 : 0);
}

}  // namespace

std::expected<RecordedPackageRequest, ApplicationError> parse_recorded_request(Json arguments) {
    auto request = application::decode_operation_arguments<application::Record<RecordedRequest>>(
        std::move(arguments));
    if (!request) {
        return std::unexpected(std::move(request.error()));
    }
    // A faulty query has already failed in the decoding above, so its error is told before that of
    // a faulty header.
    auto header = telemetry::recorded_header_from_json(request->header);
    if (!header) {
        return std::unexpected(
            ApplicationError::make(ErrorCode::invalid_arguments, header.error().message));
    }
    auto query = records::read_telemetry_query(std::move(request->query));
    if (!query) {
        return std::unexpected(ApplicationError::make(ErrorCode::invalid_arguments, query.error()));
    }
    return RecordedPackageRequest{.header_object = std::move(request->header),
                                  .header = std::move(*header),
                                  .query = std::move(*query)};
}

std::optional<std::uint64_t> package_boundary(const telemetry::RecordedHeader& header) {
    const std::uint64_t rows_per_chunk =
        telemetry::recorded_rows_per_chunk(header.stream.channels.size());
    // The channel count sets the rows per chunk, and both sums are checked for overflow. If a
    // chunk held 100 rows, 250 rows without events would make 3 frames and a boundary of 4; an
    // empty recording has boundary 1.
    const auto frames = checked_add(chunks_of(header.rows, rows_per_chunk),
                                    chunks_of(header.events, telemetry::recorded_events_per_chunk));
    return frames ? checked_add(*frames, 1) : std::nullopt;
}

std::expected<ContextTrack, ApplicationError> resolve_recorded_track(
    const RecordedPackageRequest& request) {
    const auto& context = request.query.analysis_context;
    if (!context) {
        // No context is a success with empty identities, so callers need no separate case for it.
        return ContextTrack{};
    }
    // Only the identities are needed: nothing is detected against the track
    // here, so it is neither read as a track nor held to the analysis limits,
    // and a context trimmed for a projection keeps its provenance alone.
    auto provenance = resolve_track_provenance(context->value, request.query.source);
    if (!provenance) {
        return std::unexpected(std::move(provenance.error()));
    }
    return ContextTrack{
        .track = nullptr, .track_id = provenance->track, .definition_id = provenance->definition};
}

bool context_carries_track(const RecordedPackageRequest& request) {
    const auto& context = request.query.analysis_context;
    if (!context || !context->value.is_object()) {
        return false;
    }
    const auto track = context->value.find("track");
    return track != context->value.end() && !track->is_null();
}

QueryMetadata recorded_query_metadata(const RecordedPackageRequest& request,
                                      const ContextTrack& track) {
    const auto& context = request.query.analysis_context;
    // `download` comes from the verbatim header and is null when absent there. Boundary and
    // revision are the query's, which the metadata and projection operations compare with the
    // header before they build a reply.
    return QueryMetadata{
        .source = request.query.source,
        .snapshot = request.query.snapshot,
        .download = request.header_object.value("download", Json()),
        .input_boundary = request.query.through,
        .native_revision = request.query.native_revision,
        .context_revision = context ? std::optional(context->revision) : std::nullopt,
        .track = track.track_id,
        .track_definition = track.definition_id,
        .absolute_start_microseconds = request.header.stream.start_time_microseconds};
}

Json recorded_projection_metadata(const RecordedPackageRequest& request,
                                  const ContextTrack& track) {
    return build_recorded_metadata(recorded_query_metadata(request, track), nullptr);
}

}  // namespace kelvanor::worker
