#pragma once

// Reading the published workspace and layout back for the page and layout
// commands: each module reads the same publication as its own record and
// bounds the number of pages after the whole record has been read.

#include <expected>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/records/layout/layout_records.hpp"
#include "kelvanor-application/records/pages/page_records.hpp"
#include "kelvanor-application/records/workspace/workspace_state.hpp"

namespace kelvanor::application::records {

inline constexpr std::size_t page_command_limit = 128;

// A publication that does not read is "not published yet" (`unavailable`).
std::expected<workspace::WorkspaceState, ApplicationError> decode_workspace_state(
    const Json& published);
// A publication that does not read is passed on with the reader's message.
std::expected<pages::Workspace, ApplicationError> decode_pages_workspace(const Json& published);
// The reader's own message is dropped: the metadata is "not published yet".
std::expected<layout::LayoutSnapshot, ApplicationError> decode_layout_snapshot(
    const Json& published);

}  // namespace kelvanor::application::records
