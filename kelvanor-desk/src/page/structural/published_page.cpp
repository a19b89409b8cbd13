/*
 * Turns a live telemetry page into the record the workspace publishes, and carries that record to
 * JSON and back through one record type, so writer and reader share the same fields.
 */
#include "kelvanor-desk/page/structural/published_page.hpp"

#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/workspace/workspace_state.hpp"
#include "kelvanor-desk/page/page_layout_items.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"

namespace kelvanor::desk::structural {

namespace ws = application::records::workspace;

// Rows are published as a count only; the items carry the layout itself.
ws::PublishedPage published_page_record(const TelemetryPage& page, const kui::App& app) {
    ws::PublishedPage published{
        .id = page.id,
        .name = page.name,
        .rows = page.rows.size(),
        .settings = {.column_widths_rems = page.layout.column_widths_rems,
                     .files_collapsed = page.layout.files_collapsed,
                     .video_collapsed = page.layout.video_collapsed,
                     .show_sectors = page.show_sectors},
        // A container beyond the limits is published with null items, never with a shortened list.
        .items = page_layout_items(page, app),
        .empty_configuration = page.is_empty(),
        .expanded = page.find_item_by_entity(app)};
    // The column stays unset when the page yields no column items, so a reader can tell a missing
    // column from a listed one.
    if (auto column = column_layout_items(page, app))
        published.column = application::records::layout::LayoutColumn{
            .video_fraction = column->video_height, .items = std::move(column->items)};
    return published;
}

Json write_published_page(const ws::PublishedPage& page) {
    return application::write_value<application::Record<ws::PublishedPage>>(page);
}

// The decoder is given its own copy, so the caller's view stays intact; check_versions relies on
// this when it tests a view it will still publish.
std::expected<ws::PublishedPage, application::ApplicationError> decode_published_page(
    const Json& view) {
    return application::decode_operation_arguments<application::Record<ws::PublishedPage>>(
        Json(view));
}

}  // namespace kelvanor::desk::structural
