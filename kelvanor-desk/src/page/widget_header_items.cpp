/*
 * Supplies the expand, minimize and remove actions of a widget's header and carries them out. The
 * page's selected_item is the one record of which widget is expanded: the action list is chosen by
 * reading it, and clicks change it through set_row_expanded_widget. Row and page are reached
 * through weak handles that are resolved at each use, so an action clicked after they are gone
 * does nothing.
 */
#include "kelvanor-desk/page/widget_header_items.hpp"

#include "kelvanor-desk/page/telemetry_page.hpp"
#include "kelvanor-desk/shortcuts/shortcut_bindings.hpp"
#include "orsolt-ui/icon/icon_name.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {

using orsolt::ui::IconName;
namespace {

using RowHandle = kui::WeakEntity<TelemetryWidgetRow>;

// Nullopt has two sources here, a row or page that is gone and a page with nothing expanded; the
// caller treats them alike.
std::optional<kui::EntityId> expanded_item(const RowHandle& row, const kui::App& app) {
    const auto held = row.upgrade();
    if (!held)
        return std::nullopt;
    const auto page = held->read(app).page.upgrade();
    if (!page)
        return std::nullopt;
    return page->read(app).selected_item;
}

HeaderAction remove_item(const RowHandle& row, kui::EntityId widget) {
    return {.label = remove_item_label,
            .icon = IconName::path(IconName::figma_close),
            .on_click = [row, widget](const kui::ClickEvent&, kui::Window&, kui::App& app) {
                (void)app.update(row,
                                 [&](TelemetryWidgetRow& r, kui::Context<TelemetryWidgetRow>& cx) {
                                     // Only a widget dragged away takes its emptied
                                     // row along; here the row stays to take new ones.
                                     (void)r.remove_widget(widget, false, cx);
                                 });
            }};
}

HeaderAction expand_item(const RowHandle& row, const char* label, ShortcutId shortcut,
                         kui::SharedString icon, std::optional<kui::EntityId> target) {
    return {.label = label_with_shortcut(label, shortcut, ShortcutPlatform::other),
            .plain_label = label,
            .icon = icon,
            .on_click = [row, target](const kui::ClickEvent&, kui::Window& window, kui::App& app) {
                // Keeps the click from also reaching the handlers of the elements around the
                // button.
                window.stop_propagation();
                set_row_expanded_widget(row, target, app);
            }};
}

}  // namespace

std::vector<HeaderAction> widget_action_items(const RowHandle& row, kui::EntityId widget,
                                              const kui::App& app) {
    HeaderAction remove = remove_item(row, widget);
    // Without a row there is no page to expand on, so remove is the only action left.
    if (!row.upgrade())
        return {std::move(remove)};
    // An empty optional never equals an id, so with nothing expanded this falls through to the
    // expand action. While the widget is expanded, minimize is offered alone, without remove.
    if (expanded_item(row, app) == widget)
        return {expand_item(row, minimize_item_label, ShortcutId::ViewsRestore,
                            IconName::path(IconName::minimize_inward), std::nullopt)};
    return {expand_item(row, expand_item_label, ShortcutId::ViewsExpand,
                        IconName::path(IconName::figma_maximize), widget),
            std::move(remove)};
}

void set_row_expanded_widget(const RowHandle& row, std::optional<kui::EntityId> target,
                             kui::App& app) {
    // A target of nullopt restores the normal layout.
    const auto held = row.upgrade();
    if (!held)
        return;
    const kui::WeakEntity<TelemetryPage> page = held->read(app).page;
    (void)app.update(page, [&](TelemetryPage& p, kui::Context<TelemetryPage>& cx) {
        // Setting the same target again emits no PageChanged and causes no redraw.
        if (p.selected_item == target)
            return;
        p.selected_item = target;
        cx.emit(PageChanged{.target_changed = true});
        cx.notify();
    });
}

}  // namespace kelvanor::desk
