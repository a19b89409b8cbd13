#pragma once
// The bound of a change of the analysis context (the track, the units, the vehicle geometry, the
// font, the comparison axis): it is prepared against the published workspace, which must be
// complete and hold at most 16 pages, 128 layout objects and eight tables.
//
// Refusals: busy "Workspace publication is pending." without a published page list; busy
// "Complete layout metadata is required for context changes." when a page lacks its layout
// objects; limit_exceeded "Context changes currently support 16 pages, 128 layout objects and
// eight tables." past a bound.

#include <cstddef>
#include <cstdint>
#include <expected>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/json.hpp"
#include "kelvanor-application/publication/publication.hpp"

namespace kelvanor::desk {

inline constexpr std::size_t context_page_limit = 16;
inline constexpr std::size_t context_layout_object_limit = 128;
inline constexpr std::size_t context_table_limit = 8;
inline constexpr std::uint64_t context_capacity_retry_after_ms = 250;

inline constexpr const char* workspace_pending_message = "Workspace publication is pending.";
inline constexpr const char* layout_metadata_message =
    "Complete layout metadata is required for context changes.";
inline constexpr const char* context_limits_message =
    "Context changes currently support 16 pages, 128 layout objects and eight tables.";

std::expected<void, application::ApplicationError> check_context_capacity(
    const application::PublishedSnapshot& snapshot);

}  // namespace kelvanor::desk
