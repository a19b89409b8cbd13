#pragma once
// The capture of a live source at one exact input boundary, the one a selection of its laps was
// made against: the source's holds are taken from the catalog without waiting, its accepted
// boundary is cut back to that boundary in the retained input prefix (checked against the native
// revision ingestion had reached there), and the source is checked again afterwards, so that a
// source closed or republished meanwhile is refused instead of captured half old, half new.

#include <cstdint>
#include <expected>

#include "kelvanor-application/async/runtime.hpp"
#include "kelvanor-application/jobs/job_token.hpp"
#include "kelvanor-application/telemetry_sources/source_catalog.hpp"

namespace kelvanor::application {

// A snapshot of the live source `source_id` at `through` input records, at which its native
// revision was `native_revision`: the catalog's refusals of SourceCatalog::hold_live_source, then
// unavailable "The optional live archive exceeded its limits.", busy "The accepted native
// boundary is awaiting publication.", the prefix search's refusals, and conflict "The live source
// or analysis context changed during capture.". A `busy` answer may be tried again later.
Task<std::expected<SnapshotHandle, ApplicationError>> capture_live_boundary(
    SourceCatalog& catalog, Uuid source_id, std::uint64_t through, std::uint64_t native_revision,
    JobToken job);

}  // namespace kelvanor::application
