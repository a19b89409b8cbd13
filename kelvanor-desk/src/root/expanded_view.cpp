#include "kelvanor-desk/root/expanded_view.hpp"

#include "orsolt-ui/root/root.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk::root {
namespace {

std::optional<kui::Entity<TelemetryPage>> active_page(const Root& root) {
    if (!root.has_active_page())
        return std::nullopt;
    return root.pages()[root.active_page()].view.downcast<TelemetryPage>();
}

// The widget of the row whose share of the row's width holds x; the widgets share the width
// by their weights, as the row lays them out.
std::optional<kui::EntityId> widget_at(const TelemetryWidgetRow& row, float x, float left,
                                       float width, const kui::App& app) {
    float total = 0.0F;
    for (const auto& widget : row.widgets) {
        const float share = widget.read(app).width();
        total += share > 0.0F ? share : 1.0F;
    }
    float start = left;
    for (const auto& widget : row.widgets) {
        const float share = widget.read(app).width();
        const float end = start + width * (share > 0.0F ? share : 1.0F) / total;
        if (x >= start && x < end)
            return widget.id();
        start = end;
    }
    return std::nullopt;
}

void set_expanded(const kui::Entity<TelemetryPage>& page, std::optional<kui::EntityId> item,
                  kui::App& app) {
    app.update(page, [&](TelemetryPage& p, kui::Context<TelemetryPage>& cx) {
        p.selected_item = item;
        cx.notify();
    });
}

bool window_is_modal(kui::Window& window, kui::App& app) {
    const orsolt::ui::Root& kit_root = orsolt::ui::Root::read(window, app);
    return kit_root.dialog_count() > 0 || kit_root.sheet_open();
}

}  // namespace

std::optional<kui::EntityId> item_at(const TelemetryPage& page, kui::Point at,
                                     const kui::App& app) {
    const RevealRect& area = page.reveal->page;
    if (!area.contains(at.x, at.y))
        return std::nullopt;
    float top = area.y;
    for (std::size_t i = 0; i < page.rows.size(); ++i) {
        const float share =
            i < page.rows_stack.fractions.size() ? page.rows_stack.fractions[i] : 0.0F;
        const float bottom = top + share * area.height;
        if (at.y >= top && at.y < bottom) {
            const PageRow& row = page.rows[i];
            if (row.kind == RowKind::Plot)
                return row.view_id();
            if (row.widgets)
                return widget_at(row.widgets->read(app), at.x, area.x, area.width, app);
            return std::nullopt;
        }
        top = bottom;
    }
    return std::nullopt;
}

bool restore_expanded_view(const Root& root, kui::App& app) {
    const auto page = active_page(root);
    if (!page || !page->read(app).has_selected_item(app))
        return false;
    set_expanded(*page, std::nullopt, app);
    return true;
}

void toggle_expanded_view(const Root& root, kui::Window& window, kui::App& app) {
    if (window_is_modal(window, app) || restore_expanded_view(root, app))
        return;
    const auto page = active_page(root);
    if (!page)
        return;
    if (const auto item = item_at(page->read(app), window.mouse_position(), app))
        set_expanded(*page, item, app);
}

}  // namespace kelvanor::desk::root
