/*
 * Builds the JSON description of one captured snapshot from its boundary, metadata and analysis
 * context, plus the reuse age the caller passes in; the snapshot is only read.
 */
#include "kelvanor-application/telemetry_sources/capture_context.hpp"

namespace kelvanor::application {

Json capture_context(const CatalogSnapshot& snapshot, std::uint64_t reuse_age_ms) {
    // Boundary and metadata are dereferenced unchecked, so the snapshot must carry both; only its
    // context may be null.
    const AcceptedBoundary& boundary = *snapshot.boundary;
    const Json& metadata = *snapshot.metadata;
    Json context = Json::object();
    context["source"] = boundary.source_id.to_string();
    context["snapshot"] = snapshot.snapshot_id.to_string();
    // A const Json must not be subscripted with an absent key, so contains is asked first and a
    // missing download becomes null.
    context["download"] = metadata.is_object() && metadata.contains("download")
                              ? metadata["download"]
                              : Json(nullptr);
    context["input_boundary"] = boundary.last_ordinal;
    context["native_revision"] =
        boundary.native_revision ? Json(*boundary.native_revision) : Json(nullptr);
    // The generation under which the context was stored, not its native revision.
    context["context_revision"] =
        snapshot.context ? Json(snapshot.context->generation) : Json(nullptr);
    context["snapshot_reuse_age_ms"] = reuse_age_ms;
    context["sealed_at_unix_ms"] = boundary.published_at;
    context["retention_ms"] = snapshot_retention_ms;
    context["freshness"] = "published_at_capture";
    return context;
}

}  // namespace kelvanor::application
