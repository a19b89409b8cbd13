// Rows and widgets dropped into a page's side column, which drops it takes, and the shares its
// stack lays out.

#include <algorithm>

#include "kelvanor-desk/page/relative_sizes.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"

namespace kelvanor::desk {

namespace {

// Takes the row out of the page that owns it: this page, or the other one through its handle.
std::optional<PageRow> take_row(const PageRef& owner, kui::EntityId view,
                                kui::Context<TelemetryPage>& cx, TelemetryPage& here) {
    if (owner.id() == cx.entity_id())
        return here.remove_item_by_entity(view, cx);
    auto taken =
        cx.app().update(owner, [&](TelemetryPage& other, kui::Context<TelemetryPage>& ocx) {
            return other.remove_item_by_entity(view, ocx);
        });
    if (!taken)
        return std::nullopt;  // that page closed meanwhile
    return std::move(*taken);
}

}  // namespace

std::optional<DraggedWidgetSource> dragged_widget_source(const DraggedWidget& dragged,
                                                         const kui::App& app) {
    const auto source = dragged.source.upgrade();
    if (!source)
        return std::nullopt;
    const auto& widgets = source->read(app).widgets;
    if (std::ranges::find(widgets, dragged.widget) == widgets.end())
        return std::nullopt;
    return DraggedWidgetSource{.row = dragged.source.id(), .alone = widgets.size() == 1};
}

void TelemetryPage::sync_column_stack() {
    std::vector<float> heights;
    heights.reserve(column_rows.size());
    for (const PageRow& row : column_rows)
        heights.push_back(row.height);
    if (videos_present) {
        column_stack = sanitize_layout_weights(video_height, heights);
        return;
    }
    column_stack = sanitize_layout_weights(std::nullopt, heights);
    float sum = 0.0F;
    for (float height : column_stack)
        sum += height;
    for (float& height : column_stack)
        height /= sum;  // every weight is above zero, so the sum is too
}

bool TelemetryPage::column_accepts(const DraggedRow& dragged) const {
    return index_of(column_rows, dragged.view).has_value() || column_rows.size() < max_column_rows;
}

bool TelemetryPage::column_accepts(const DraggedWidget& dragged, const kui::App& app) const {
    if (column_rows.size() < max_column_rows)
        return true;
    const auto source = dragged_widget_source(dragged, app);
    return source && source->alone && index_of(column_rows, source->row).has_value();
}

void TelemetryPage::move_row_to_column(const DraggedRow& dragged, std::size_t index,
                                       kui::Context<TelemetryPage>& cx) {
    if (const auto at = index_of(column_rows, dragged.view)) {
        // Indices count the rows before the move: one taken out above the target shifts it.
        const std::size_t target =
            std::min(column_rows.size(), index) - (*at < index ? std::size_t{1} : 0);
        if (target == *at)
            return;
        PageRow row = std::move(column_rows[*at]);
        column_rows.erase(column_rows.begin() + static_cast<std::ptrdiff_t>(*at));
        const std::size_t to = std::min(target, column_rows.size());
        column_rows.insert(column_rows.begin() + static_cast<std::ptrdiff_t>(to), std::move(row));
        sync_column_stack();
        cx.notify();
        changed(cx);  // the new order is the workspace's
        return;
    }
    if (column_rows.size() >= max_column_rows)
        return;
    if (auto row = take_row(dragged.page, dragged.view, cx, *this))
        insert_column_row_at(std::move(*row), index, cx);
}

void TelemetryPage::move_widget_to_column(const DraggedWidget& dragged, std::size_t index,
                                          kui::Context<TelemetryPage>& cx) {
    kui::App& app = cx.app();
    const auto source = dragged_widget_source(dragged, app);
    if (!source)
        return;
    const std::size_t count = column_rows.size();
    std::size_t target = std::min(count, index);
    const auto at = index_of(column_rows, source->row);
    if (at && source->alone) {
        // The widget would land where its own row already stands.
        if (*at == target || *at + 1 == target)
            return;
        if (*at < target)
            --target;
    } else if (count >= max_column_rows) {
        return;
    }
    if (!take_widget_out(dragged, app))
        return;
    if (source->alone)
        (void)take_row(dragged.page, source->row, cx, *this);
    insert_column_row_at(widget_row_holding(dragged.widget, app), target, cx);
}

}  // namespace kelvanor::desk
