/*
 * Turns published JSON into typed snapshots and settles which error the caller sees when that
 * fails. The decoders work on a copy, so the published value stays as it was.
 */
#include "kelvanor-application/records/workspace/published_workspace.hpp"

#include "kelvanor-application/records/record_codec.hpp"

namespace kelvanor::application::records {

std::expected<workspace::WorkspaceState, ApplicationError> decode_workspace_state(
    const Json& published) {
    auto state = read_value<Record<workspace::WorkspaceState>>(Json(published));
    // Missing and malformed data alike end as unavailable; the reader's own error is dropped.
    if (!state) {
        return std::unexpected(ApplicationError::make(ErrorCode::unavailable,
                                                      "Workspace has not been published yet."));
    }
    // A count equal to the limit passes. The test runs after the whole value has been decoded.
    if (state->pages.size() > page_command_limit) {
        return std::unexpected(ApplicationError::make(
            ErrorCode::limit_exceeded, "This workspace exceeds the bounded page command limit."));
    }
    return std::move(*state);
}

std::expected<pages::Workspace, ApplicationError> decode_pages_workspace(const Json& published) {
    auto workspace = decode_operation_arguments<Record<pages::Workspace>>(Json(published));
    // A failed read skips this test and keeps the reader's own error, unlike in
    // decode_workspace_state.
    if (workspace && workspace->pages.size() > page_command_limit) {
        return std::unexpected(ApplicationError::make(
            ErrorCode::limit_exceeded, "Workspace exceeds the bounded page capacity."));
    }
    return workspace;
}

std::expected<layout::LayoutSnapshot, ApplicationError> decode_layout_snapshot(
    const Json& published) {
    auto snapshot = read_value<Record<layout::LayoutSnapshot>>(Json(published));
    if (!snapshot) {
        return std::unexpected(ApplicationError::make(ErrorCode::unavailable,
                                                      "Layout metadata is not published yet."));
    }
    // Moves the snapshot out of the local result, which would otherwise be copied.
    return std::move(*snapshot);
}

}  // namespace kelvanor::application::records
