/*
 * Reads the workspace revision from a published snapshot, but only once the page data is well
 * formed and within the size limits. Missing or malformed parts give a retryable busy error, while
 * a workspace that is too large gives a limit error.
 */
#include "kelvanor-desk-model/state/workspace_context_revision.hpp"

#include <algorithm>
#include <cstddef>

#include "kelvanor-application/registry/record_reader.hpp"
#include "kelvanor-desk-model/state/tracks_area.hpp"

namespace kelvanor::desk {
namespace {

using application::ApplicationError;
using application::ErrorCode;
using application::Json;

constexpr std::size_t page_limit = 16;
constexpr std::size_t item_limit = 128;
constexpr std::size_t table_limit = 8;

ApplicationError pending(const char* message) {
    return ApplicationError::retry_later(ErrorCode::busy, message, tracks_retry_after_ms);
}

}  // namespace

std::expected<std::uint64_t, ApplicationError> read_workspace_context_revision(
    const application::PublishedSnapshot& snapshot) {
    const Json& workspace = snapshot.document("workspace");
    const Json pages = workspace.is_object() ? workspace.value("pages", Json()) : Json();
    if (!pages.is_array())
        return std::unexpected(pending(workspace_pending_message));
    std::size_t items = 0;
    std::size_t tables = 0;
    for (const Json& page : pages) {
        // A page that is no object yields null here and fails the array test, so the lookup of its
        // configurations below runs on objects only.
        const Json page_items = page.is_object() ? page.value("items", Json()) : Json();
        if (!page_items.is_array())
            return std::unexpected(pending(layout_metadata_message));
        items += page_items.size();
        const Json configurations = page.value("configurations", Json());
        if (configurations.is_array())
            tables += static_cast<std::size_t>(
                std::count_if(configurations.begin(), configurations.end(), [](const Json& c) {
                    return c.is_object() && c.value("feature", Json()) == "widget_table";
                }));
    }
    // The limits are inclusive: 16 pages pass and 17 are refused. Items and tables are totals over
    // all pages, not counts per page.
    if (pages.size() > page_limit || items > item_limit || tables > table_limit)
        return std::unexpected(
            ApplicationError::make(ErrorCode::limit_exceeded, context_limits_message));
    // The workspace is known to be an object by now, since its pages were found to be an array.
    auto revision = application::read_u64(workspace.value("revision", Json()));
    if (!revision)
        return std::unexpected(pending(workspace_pending_message));
    return *revision;
}

}  // namespace kelvanor::desk
