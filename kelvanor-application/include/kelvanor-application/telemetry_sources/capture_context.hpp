#pragma once

#include <cstdint>

#include "kelvanor-application/json.hpp"
#include "kelvanor-application/telemetry_sources/source_catalog.hpp"

namespace kelvanor::application {

// The object that names the exact input of a telemetry answer: source,
// snapshot, download, input_boundary, native_revision, context_revision,
// snapshot_reuse_age_ms, sealed_at_unix_ms, retention_ms (30000) and freshness
// ("published_at_capture"), in this order. Reads only the immutable snapshot.
Json capture_context(const CatalogSnapshot& snapshot, std::uint64_t reuse_age_ms);

}  // namespace kelvanor::application
