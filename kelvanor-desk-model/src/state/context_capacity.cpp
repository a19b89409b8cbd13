/*
 * Adds up the pages, layout items and tables of the published workspace and refuses a workspace
 * that exceeds a limit. A document whose pages or items are not arrays gives a retryable busy
 * error, while an exceeded limit gives limit_exceeded.
 */
#include "kelvanor-desk-model/state/context_capacity.hpp"

#include <algorithm>

namespace kelvanor::desk {
namespace {

using application::ApplicationError;
using application::ErrorCode;
using application::Json;

ApplicationError pending(const char* message) {
    return ApplicationError::retry_later(ErrorCode::busy, message, context_capacity_retry_after_ms);
}

// A page without a configurations array counts as zero tables. The caller has already found an
// items array, so the page is an object here.
std::size_t table_count(const Json& page) {
    const Json configurations = page.value("configurations", Json());
    if (!configurations.is_array())
        return 0;
    return static_cast<std::size_t>(
        std::count_if(configurations.begin(), configurations.end(), [](const Json& c) {
            return c.is_object() && c.value("feature", Json()) == "widget_table";
        }));
}

}  // namespace

std::expected<void, ApplicationError> check_context_capacity(
    const application::PublishedSnapshot& snapshot) {
    const Json& workspace = snapshot.document("workspace");
    const Json pages = workspace.is_object() ? workspace.value("pages", Json()) : Json();
    if (!pages.is_array())
        return std::unexpected(pending(workspace_pending_message));
    std::size_t items = 0;
    std::size_t tables = 0;
    for (const Json& page : pages) {
        // A page that is not an object becomes null and is refused below; an empty items array
        // passes and adds nothing.
        const Json page_items = page.is_object() ? page.value("items", Json()) : Json();
        if (!page_items.is_array())
            return std::unexpected(pending(layout_metadata_message));
        items += page_items.size();
        tables += table_count(page);
    }
    // Totals run across all pages: two pages of 3 and 4 items count as 7. A total equal to its
    // limit passes.
    if (pages.size() > context_page_limit || items > context_layout_object_limit ||
        tables > context_table_limit)
        return std::unexpected(
            ApplicationError::make(ErrorCode::limit_exceeded, context_limits_message));
    return {};
}

}  // namespace kelvanor::desk
