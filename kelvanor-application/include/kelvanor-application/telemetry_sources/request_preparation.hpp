#pragma once

// How a query job names its exact input in the worker request: the capture
// behind the assistant access gate, the snapshot's source fields, and the
// user's script settings copied into every part of the request that runs a
// script.

#include <optional>

#include "kelvanor-application/telemetry_sources/telemetry_sources.hpp"

namespace kelvanor::application {

struct PreparedCapture {
    SnapshotHandle snapshot;
    Json capture_context;
};

// Gate, capture (or reuse) and description into the request. A refusal leaves
// the request as it was.
std::expected<PreparedCapture, ApplicationError> capture_for_request(
    TelemetrySources& sources, const Uuid& source_id, const std::optional<Uuid>& snapshot,
    Json& request);

// Sets `source`, `through`, `native_revision`, `snapshot` and
// `analysis_context` on the request (a member already there keeps its place)
// and answers the snapshot's capture context.
Json describe_snapshot_into_request(const CatalogSnapshot& snapshot, std::uint64_t reuse_age_ms,
                                    Json& request);

// The `analysis_context` member of a request over the snapshot: the stored
// context with its revision and native revision, or null without one.
Json analysis_context_for_request(const CatalogSnapshot& snapshot);

// Copies the settings into every preview query, every math entry with source
// text and every aggregation script with source text, at any depth. Absent or
// empty settings change nothing.
void apply_script_settings(Json& value, const Json& settings);

}  // namespace kelvanor::application
