#pragma once

// What the recorded package operations share: their request {header, query}
// read whole, the package's boundary from its header, and the metadata of
// their replies.

#include <expected>
#include <optional>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/records/worker/telemetry_query.hpp"
#include "kelvanor-worker/telemetry/telemetry_query.hpp"
#include "telemetry-lib/recorded/recorded_header.hpp"

namespace kelvanor::worker {

inline constexpr std::size_t max_recorded_channels = 512;

struct RecordedPackageRequest {
    Json header_object;  // verbatim, for its `download`
    telemetry::RecordedHeader header;
    application::records::worker::TelemetryQuery query;
};

// Any reading failure is `invalid_arguments` with the reader's text.
std::expected<RecordedPackageRequest, application::ApplicationError> parse_recorded_request(
    Json arguments);

// One record for the header and one per Rows and Events chunk of the
// package's publication; nothing when the count does not fit 64 bits.
std::optional<std::uint64_t> package_boundary(const telemetry::RecordedHeader& header);

// The track identities of a recorded package query: those the context's
// track provenance names (or, without one, derived from the context's track
// definition); none without a context. The track itself is left unread.
std::expected<ContextTrack, application::ApplicationError> resolve_recorded_track(
    const RecordedPackageRequest& request);

// Whether the query's analysis context holds a track (any non-null `track`).
bool context_carries_track(const RecordedPackageRequest& request);

// What the reply of a recorded package query says of where its data came from.
QueryMetadata recorded_query_metadata(const RecordedPackageRequest& request,
                                      const ContextTrack& track);

// The reply object of a recorded package query, its `result` still null.
Json recorded_projection_metadata(const RecordedPackageRequest& request, const ContextTrack& track);

}  // namespace kelvanor::worker
