/*
 * Flattens a page into layout items, with one list for its main rows and another for its side
 * column. A parent comes before its children, which name it by id: rows belong to the page, axes
 * and widgets to their row, and traces to their axis. A row that exceeds a limit makes the whole
 * result empty instead of partial. A separate check searches a workspace document and returns an
 * error when the target id is an item of a page's side column.
 */
#include "kelvanor-desk/page/page_layout_items.hpp"

#include "kelvanor-desk/page/telemetry_page.hpp"

namespace kelvanor::desk {

namespace {

using application::records::layout::LayoutKind;

LayoutKind layout_kind(WidgetKind kind) {
    switch (kind) {
        case WidgetKind::Events:
            return LayoutKind::events;
        case WidgetKind::Value:
            return LayoutKind::value;
        case WidgetKind::Table:
            return LayoutKind::table;
        case WidgetKind::Histogram:
            return LayoutKind::histogram;
        case WidgetKind::Scatter:
            return LayoutKind::scatter;
        case WidgetKind::TrackMap:
            return LayoutKind::track_map;
        case WidgetKind::Stint:
            return LayoutKind::stint;
    }
    // The switch has no default; this return covers a value outside the listed kinds, since the
    // function must still return something.
    return LayoutKind::value;
}

bool append_plot_items(const PageRow& row, const Uuid& page, std::vector<LayoutItem>& items,
                       const kui::App& app) {
    const saved::PersistedTelemetryPlot plot = row.plot.persisted(app);
    if (plot.axes.size() > max_layout_items)
        return false;
    items.push_back({.id = row.id,
                     .parent = page,
                     .kind = LayoutKind::plot,
                     .name = "Plot",
                     .fraction = row.height});
    for (const auto& axis : plot.axes) {
        // The count includes items from earlier rows, and the equal case is refused to leave room
        // for the axis itself. If the limit were 100 with 90 items present, an axis with 9
        // channels would fill it exactly (90 + 1 + 9), while one with 10 would be refused.
        if (items.size() + axis.channels.size() >= max_layout_items)
            return false;
        // Axes and traces carry no share of their own, so their fraction is zero; rows pass on
        // their height and widgets their width.
        items.push_back({.id = axis.id,
                         .parent = row.id,
                         .kind = LayoutKind::axis,
                         .name = axis.name,
                         .fraction = 0.0F});
        for (const auto& channel : axis.channels) {
            items.push_back({.id = channel.id,
                             .parent = axis.id,
                             .kind = LayoutKind::trace,
                             .name = "Trace",
                             .fraction = 0.0F});
        }
    }
    return true;
}

bool append_widget_items(const PageRow& row, const Uuid& page, std::vector<LayoutItem>& items,
                         const kui::App& app) {
    const auto& widgets = row.widgets->read(app).widgets;
    // Checked before anything is appended, so a refusal here leaves the list as it was.
    if (widgets.size() > max_widgets_per_row)
        return false;
    items.push_back({.id = row.id,
                     .parent = page,
                     .kind = LayoutKind::widget_row,
                     .name = "Widgets",
                     .fraction = row.height});
    for (const auto& entity : widgets) {
        const TelemetryWidget& widget = entity.read(app);
        items.push_back({.id = widget.id(),
                         .parent = row.id,
                         .kind = layout_kind(widget.kind()),
                         .name = widget.display_name(),
                         .fraction = widget.width()});
    }
    return true;
}

}  // namespace

// After false the list may already hold the plot row and some of its axes, because nothing is
// rolled back. The caller has to discard it, as both page functions below do.
bool append_row_layout_items(const PageRow& row, const Uuid& page, std::vector<LayoutItem>& items,
                             const kui::App& app) {
    if (row.kind == RowKind::Widgets)
        return append_widget_items(row, page, items, app);
    return append_plot_items(row, page, items, app);
}

// A page without rows gives an empty list; no value means that it has too many rows or that one of
// them was refused.
std::optional<std::vector<LayoutItem>> page_layout_items(const TelemetryPage& page,
                                                         const kui::App& app) {
    if (page.rows.size() > max_page_rows)
        return std::nullopt;
    std::vector<LayoutItem> items;
    for (const auto& row : page.rows) {
        if (!append_row_layout_items(row, page.id, items, app))
            return std::nullopt;
    }
    return items;
}

// No value stands both for a page without column rows and for a refused row, so the caller cannot
// tell these apart. The column's items are counted in their own list, so the main rows do not use
// up its limit.
std::optional<ColumnLayoutItems> column_layout_items(const TelemetryPage& page,
                                                     const kui::App& app) {
    if (page.column_rows.empty())
        return std::nullopt;
    ColumnLayoutItems column{.items = {}, .video_height = page.video_height};
    for (const auto& row : page.column_rows) {
        if (!append_row_layout_items(row, page.id, column.items, app))
            return std::nullopt;
    }
    return column;
}

std::expected<void, application::ApplicationError> reject_side_column_item(
    const application::Json& workspace, const Uuid& target) {
    const std::string wanted = target.to_string();
    // The end iterator for a non-object only gives both branches the same type; the next condition
    // tests for an object again before it compares iterators.
    const auto pages = workspace.is_object() ? workspace.find("pages") : workspace.end();
    // A workspace without a list of pages is accepted, since only a match is an error.
    if (!workspace.is_object() || pages == workspace.end() || !pages->is_array())
        return {};
    for (const auto& page : *pages) {
        // The key must be known to exist before it is indexed: on a const JSON object, indexing a
        // missing key inserts nothing and is undefined.
        if (!page.is_object() || !page.contains("column") || !page["column"].is_object())
            continue;
        const auto& column = page["column"];
        if (!column.contains("items") || !column["items"].is_array())
            continue;
        // Only the column's own entries are compared, not anything nested inside them, and the
        // first match ends the search.
        for (const auto& item : column["items"]) {
            if (item.is_object() && item.contains("id") && item["id"].is_string() &&
                item["id"].get_ref<const std::string&>() == wanted)
                return std::unexpected(application::ApplicationError::make(
                    application::ErrorCode::invalid_arguments, side_column_item_text));
        }
    }
    return {};
}

}  // namespace kelvanor::desk
