#pragma once
// The published workspace a context change (the active track, a source configuration, the unit
// system) is staged against: its revision, once the layout of every page is published and within
// the bounds such a change supports.

#include <cstdint>
#include <expected>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/publication/publication.hpp"

namespace kelvanor::desk {

inline constexpr const char* workspace_pending_message = "Workspace publication is pending.";
inline constexpr const char* layout_metadata_message =
    "Complete layout metadata is required for context changes.";
inline constexpr const char* context_limits_message =
    "Context changes currently support 16 pages, 128 layout objects and eight tables.";

// Busy (retry in 250 ms) while the workspace or a page's items are not published yet; a
// limit_exceeded refusal past 16 pages, 128 layout objects or eight tables.
std::expected<std::uint64_t, application::ApplicationError> read_workspace_context_revision(
    const application::PublishedSnapshot& snapshot);

}  // namespace kelvanor::desk
