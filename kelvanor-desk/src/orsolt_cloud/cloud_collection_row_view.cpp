/*
 * Builds one table row for a cloud resource: a cell for each column of its kind, a stretching gap,
 * then a fixed-width action area. Cell text arrives already formatted in row.cells and is paired
 * with the columns by position, so both must keep the same order. data_cell chooses between plain
 * text, text with a link to the web app, and a strip of tags.
 */
#include "kelvanor-desk/orsolt_cloud/cloud_collection_row_view.hpp"

#include "kelvanor-desk/orsolt_cloud/cloud_browser_views.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_resource_action.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_table_cells.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_web_links.hpp"
#include "kelvanor-desk/orsolt_cloud/external_link_button.hpp"
#include "kelvanor-desk/orsolt_cloud/managed_kind_text.hpp"

#include "orsolt-ui/composition/table_shapes.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/looks/state_looks.hpp"

#include "ui-framework/accessibility.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/text_element.hpp"

namespace kelvanor::desk {
namespace {

namespace design = orsolt::ui::design;
namespace kit = orsolt::ui;

constexpr float link_gap_px = 4;

// Nothing to read: drawn in the secondary text colour.
kui::AnyElement cell_text(std::string text, const CollectionColumn& column) {
    return cloud_cell_text(std::move(text), "cloud-cell-", column.label, column.number);
}

kui::Div table_cell(const CollectionColumn& column) {
    return cloud_table_cell(column.width_px);
}

// The cell's text and the button that opens `target` in the web app.
kui::AnyElement link_cell(std::string text, const CollectionColumn& column,
                          const CloudWebTarget& target) {
    return kui::into_any(table_cell(column)
                             .gap(kui::px(link_gap_px))
                             .child(cell_text(std::move(text), column))
                             .child(render_external_link_button(
                                 std::string("external-") + column.label,
                                 cloud_web_url(cloud_web_app_address, target.kind, target.id),
                                 "Open in Orsolt Cloud")));
}

// A lap's tags as the table's tags, clipped where the cell ends; all of them in the tooltip.
kui::AnyElement tags_cell(const CloudResourceRow& row, const CollectionColumn& column) {
    // Without tags the cell shows a dash as ordinary text, so no strip with an empty label or
    // tooltip is made.
    if (row.tags.empty()) {
        return kui::into_any(table_cell(column).child(cell_text("\u2014", column)));
    }
    std::string joined;
    auto strip = kui::div();
    strip.id("cloud-cell-tags")
        .flex()
        .flex_row()
        .items_center()
        .gap(kui::rems(design::design_geometry("table_tag_gap")))
        .overflow_hidden();
    for (const std::string& tag : row.tags) {
        // The separator is added only once something precedes it: "wet" and "long run" become
        // "wet, long run".
        joined += (joined.empty() ? "" : ", ") + tag;
        strip.child(kit::table_tag(kui::SharedString(tag)));
    }
    // The strip may cut tags off at the cell's edge, so assistive technology gets the whole list
    // as one label.
    strip.role(kui::AccessRole::label)
        .aria_label(kui::SharedString(joined))
        .tooltip(kit::text_tooltip(kui::SharedString(joined)));
    return kui::into_any(table_cell(column).child(std::move(strip)));
}

kui::AnyElement data_cell(const CloudResourceRow& row, std::size_t position,
                          const CollectionColumn& column, bool last) {
    // A row with fewer cells than columns shows empty text in the remaining ones instead of
    // reading past the end.
    std::string text = position < row.cells.size() ? row.cells[position] : "";
    // The name cell of laps and outings links to the resource itself. Track definitions get no
    // link and fall through to plain text at the end.
    if (position == 0 && row.kind != ManagedResourceKind::TrackDefinition) {
        const char* kind = row.kind == ManagedResourceKind::Lap ? "laps" : "outings";
        return link_cell(std::move(text), column, {.kind = kind, .id = row.id});
    }
    // The last lap column ignores `text`, which holds the same tags joined by commas, and draws
    // them from row.tags. This depends on the tags staying the last column of laps.
    if (last && row.kind == ManagedResourceKind::Lap) {
        return tags_cell(row, column);
    }
    if (last && row.assignment) {
        // An outing's session or event opens in the web app from its assignment cell.
        return link_cell(std::move(text), column, *row.assignment);
    }
    // Also reached by an outing that belongs to no session or event: its assignment is empty, so
    // "Unassigned" appears without a link.
    return kui::into_any(table_cell(column).child(cell_text(std::move(text), column)));
}

}  // namespace

kui::AnyElement render_cloud_collection_row(const OrsoltCloudEntity& cloud,
                                            const OrsoltCloud& state, const CloudResourceRow& row,
                                            std::size_t index, const std::string& id_prefix,
                                            kui::Window& window, kui::App& app) {
    const auto& columns = collection_columns(row.kind);
    auto line = cloud_table_row(index);
    for (std::size_t i = 0; i < columns.size(); ++i) {
        // The last column is marked by position, for example i = 7 of an outing's eight columns,
        // because data_cell gives that place a special form for laps and outings.
        line.child(data_cell(row, i, columns[i], i + 1 == columns.size()));
    }
    // The empty growing element takes up the spare width and pushes the action area to the row's
    // right end. That area neither grows nor shrinks, so actions line up from row to row whatever
    // they contain.
    return kui::into_any(std::move(line)
                             .child(kui::div().flex_grow())
                             .child(kui::div()
                                        .flex_none()
                                        .w(kui::px(cloud_action_width_px))
                                        .child(render_cloud_resource_action(cloud, state, id_prefix,
                                                                            row, window, app))));
}

}  // namespace kelvanor::desk
