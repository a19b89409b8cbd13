/*
 * Captures a live source at an exact ordinal: it takes a hold from the catalog, picks the accepted
 * boundary, resolves the prefix up to that ordinal and then checks that the source did not change
 * meanwhile. The hold shares the source's state, which lets the last check notice a close or a new
 * generation.
 */
#include "kelvanor-application/telemetry_sources/live_boundary_capture.hpp"

namespace kelvanor::application {
namespace {

// The accepted boundary, unsealed ones included; a source that has published none yet is
// waited for, unless its archive gave up.
std::expected<BoundaryRef, ApplicationError> accepted_or_awaited(const SealedInputReader& input) {
    auto boundary = input.published_boundary(true);
    // Only an unavailable error on an archive that is still complete becomes a retryable busy;
    // other errors pass through unchanged.
    if (!boundary && boundary.error().code == ErrorCode::unavailable && !input.is_incomplete()) {
        return std::unexpected(ApplicationError::retry_later(
            ErrorCode::busy, "The accepted native boundary is awaiting publication.",
            ipc_retry_after_ms));
    }
    return boundary;
}

}  // namespace

Task<std::expected<SnapshotHandle, ApplicationError>> capture_live_boundary(
    SourceCatalog& catalog, Uuid source_id, std::uint64_t through, std::uint64_t native_revision,
    JobToken job) {
    // The catalog's lock is released when this returns, so it is not held across the co_await
    // below.
    auto hold = catalog.hold_live_source(source_id, native_revision);
    if (!hold) {
        co_return std::unexpected(std::move(hold.error()));
    }
    if (hold->sealed_input.is_incomplete()) {
        co_return std::unexpected(ApplicationError::make(
            ErrorCode::unavailable, "The optional live archive exceeded its limits."));
    }
    auto accepted = accepted_or_awaited(hold->sealed_input);
    if (!accepted) {
        co_return std::unexpected(std::move(accepted.error()));
    }
    auto boundary = co_await resolve_input_prefix(*accepted, through, native_revision, job);
    if (!boundary) {
        co_return std::unexpected(std::move(boundary.error()));
    }
    // A hold taken at generation 3 is refused here once the state reads 4, so the prefix is not
    // paired with a superseded context.
    if (hold->state->closed.load() || hold->state->generation.load() != hold->context->generation) {
        co_return std::unexpected(ApplicationError::make(
            ErrorCode::conflict, "The live source or analysis context changed during capture."));
    }
    co_return std::make_shared<const CatalogSnapshot>(CatalogSnapshot{
        .metadata = std::make_shared<const Json>(hold->metadata ? *hold->metadata : Json::object()),
        .boundary = std::move(*boundary),
        .snapshot_id = Uuid::random_v4(),
        .context = hold->context,
        .recording = nullptr,
    });
}

}  // namespace kelvanor::application
