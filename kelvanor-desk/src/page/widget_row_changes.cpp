// The changes of a widget row's layout: widgets inserted, removed, dropped and reordered, the
// widths reset to the kinds' weights, and the staged changes of commands.

#include <algorithm>

#include "kelvanor-desk/page/page_update.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "kelvanor-desk/page/telemetry_widget_row.hpp"

namespace kelvanor::desk {

namespace {

// Stops at the shorter list: with three widgets and two widths, the third widget keeps the width
// it had.
void set_widths(std::vector<kui::Entity<TelemetryWidget>>& widgets,
                const std::vector<float>& widths, kui::App& app) {
    const std::size_t count = std::min(widgets.size(), widths.size());
    for (std::size_t i = 0; i < count; ++i)
        app.update(widgets[i], [&](TelemetryWidget& w, auto&) { w.set_width(widths[i]); });
}

// A widget taken by a row points back at it.
void point_at(const kui::Entity<TelemetryWidget>& widget,
              const kui::WeakEntity<TelemetryWidgetRow>& row, kui::App& app) {
    app.update(widget, [&](TelemetryWidget& w, auto&) { w.row = row; });
}

// A widget that left a row forgets it, unless another row has taken it meanwhile.
void let_go(const kui::Entity<TelemetryWidget>& widget, kui::EntityId row, kui::App& app) {
    app.update(widget, [&](TelemetryWidget& w, auto&) {
        // The check makes the order of taking and letting go harmless: if another row has already
        // pointed the widget at itself, that newer handle stays.
        if (w.row.id() == row)
            w.row = {};
    });
}

}  // namespace

// The weights are relative, not widths; reset_widths turns them into shares of the row.
float default_widget_weight(WidgetKind kind) {
    return kind == WidgetKind::Events || kind == WidgetKind::Value ? 1.0F : 2.0F;
}

// A move within the row adds no widget, so even a full row accepts it. For other sources this is
// the same limit that drop_widget tests again at the drop.
bool TelemetryWidgetRow::accepts_drop_from(kui::EntityId source, kui::EntityId self) const {
    return source == self || widgets.size() < max_widgets_per_row;
}

// Gives each widget its weight divided by the sum of the weights, so the shares add up to about 1.
// An events list beside a track map has weights 1 and 2, a total of 3, and gets a third while the
// map gets two thirds. Widths set earlier are lost.
void TelemetryWidgetRow::reset_widths(kui::App& app) {
    float total = 0.0F;
    for (const auto& widget : widgets)
        total += default_widget_weight(widget.read(app).kind());
    // Guards the division below; an empty row has nothing to share out.
    if (widgets.empty() || !(total > 0.0F))
        return;
    std::vector<float> shares;
    shares.reserve(widgets.size());
    for (const auto& widget : widgets)
        shares.push_back(default_widget_weight(widget.read(app).kind()) / total);
    set_widths(widgets, shares, app);
}

void TelemetryWidgetRow::insert_widget(kui::Entity<TelemetryWidget> widget, std::size_t index,
                                       kui::Context<TelemetryWidgetRow>& cx) {
    // An index past the end means the end, so a position counted before the row shrank still
    // works.
    const std::size_t at = std::min(index, widgets.size());
    // Must come before the insertion, which moves the handle away and leaves the parameter empty.
    point_at(widget, cx.weak_entity(), cx.app());
    widgets.insert(widgets.begin() + static_cast<std::ptrdiff_t>(at), std::move(widget));
    // A newcomer has no share in this row yet, so the widths of the whole row are dealt out again.
    reset_widths(cx.app());
    report_layout_change(cx);
    cx.notify();
}

std::optional<kui::Entity<TelemetryWidget>> TelemetryWidgetRow::remove_widget(
    kui::EntityId view, bool remove_empty_row, kui::Context<TelemetryWidgetRow>& cx) {
    const auto found = std::ranges::find_if(
        widgets, [view](const kui::Entity<TelemetryWidget>& w) { return w.id() == view; });
    if (found == widgets.end())
        return std::nullopt;
    // The handle is copied before the erase, which makes the iterator invalid. The copy also keeps
    // the widget alive, so the caller can put it into another row.
    kui::Entity<TelemetryWidget> removed = *found;
    widgets.erase(found);
    let_go(removed, cx.entity_id(), cx.app());
    reset_widths(cx.app());
    report_layout_change(cx);
    cx.notify();
    if (remove_empty_row && widgets.empty()) {
        const kui::EntityId self = cx.entity_id();
        // The row cannot be taken off the page while it is itself being updated, so this waits
        // until the update is over. The closure holds the page handle and the row's id rather than
        // this, since the row may be gone by then.
        cx.app().defer([page = this->page, self](kui::App& app) {
            update_page(page, app, [self](TelemetryPage& p, kui::Context<TelemetryPage>& pcx) {
                (void)p.remove_item_by_entity(self, pcx);  // the row, empty now, goes with it
            });
        });
    }
    return removed;
}

void TelemetryWidgetRow::drop_widget(const kui::Entity<TelemetryWidget>& widget,
                                     const kui::WeakEntity<TelemetryWidgetRow>& source,
                                     std::size_t index, kui::Context<TelemetryWidgetRow>& cx) {
    // A drop from the same row is only a reordering: the count stays the same, so the limit below
    // does not apply, and the row handle stays valid.
    if (source.id() == cx.entity_id()) {
        const auto found = std::ranges::find(widgets, widget);
        if (found == widgets.end())
            return;
        const auto from = static_cast<std::size_t>(found - widgets.begin());
        widgets.erase(found);
        // The index was counted with the widget still in place, so it drops by one when the widget
        // stood before it. In A, B, C with A dropped at 2, the erase leaves B, C, the target
        // becomes 1 and the result is B, A, C. Moving C to 0 needs no shift.
        std::size_t target = from < index ? index - 1 : index;
        target = std::min(target, widgets.size());
        widgets.insert(widgets.begin() + static_cast<std::ptrdiff_t>(target), widget);
        // Each width moves with its widget.
        report_layout_change(cx);
        cx.notify();
        return;
    }
    // Tested before the source gives the widget up, so a refused drop leaves it where it was.
    if (widgets.size() >= max_widgets_per_row)
        return;
    // A source row released meanwhile has nothing to give up (the update of a released row does
    // nothing); the widget still lands here.
    (void)cx.app().update(
        source, [&](TelemetryWidgetRow& row, kui::Context<TelemetryWidgetRow>& source_cx) {
            (void)row.remove_widget(widget.id(), true, source_cx);
        });
    // Comes after the removal, so the old row's handle is cleared before this row sets its own.
    insert_widget(widget, index, cx);
}

// Takes over a whole list of widgets with their widths. Unlike the other changes here, it does not
// report a layout change to the page and does not reset the widths to the weights.
void TelemetryWidgetRow::replace_widgets(std::vector<kui::Entity<TelemetryWidget>> replacement,
                                         const std::vector<float>& new_widths,
                                         kui::Context<TelemetryWidgetRow>& cx) {
    kui::App& app = cx.app();
    // Only widgets missing from the new list are let go. This has to run before the list is
    // overwritten, as the old one is then lost.
    for (const auto& widget : widgets)
        if (std::ranges::find(replacement, widget) == replacement.end())
            let_go(widget, cx.entity_id(), app);
    widgets = std::move(replacement);
    attach_widgets(cx);
    set_widths(widgets, new_widths, app);
    cx.notify();
}

void TelemetryWidgetRow::attach_widgets(kui::Context<TelemetryWidgetRow>& cx) {
    const kui::WeakEntity<TelemetryWidgetRow> self = cx.weak_entity();
    for (const auto& widget : widgets)
        point_at(widget, self, cx.app());
}

// The handle to the row is not enough: the row must also list the widget by its saved id, and the
// page must still exist. A widget whose row no longer lists it therefore has no page.
std::optional<kui::EntityId> widget_page_id(const kui::WeakEntity<TelemetryWidgetRow>& row,
                                            const application::Uuid& widget, const kui::App& app) {
    const auto held = row.upgrade();
    if (!held)
        return std::nullopt;
    const TelemetryWidgetRow& live = held->read(app);
    const bool holds = std::ranges::any_of(
        live.widgets,
        [&](const kui::Entity<TelemetryWidget>& w) { return w.read(app).id() == widget; });
    const auto page = live.page.upgrade();
    if (!holds || !page)
        return std::nullopt;
    return page->id();
}

std::optional<kui::EntityId> widget_page_id(const TelemetryWidget& widget, const kui::App& app) {
    return widget_page_id(widget.row, widget.id(), app);
}

void TelemetryWidgetRow::report_layout_change(kui::Context<TelemetryWidgetRow>& cx) const {
    // Deferred so that the page records the layout after the current update of the row has
    // finished. The page handle is copied because the row may not outlive the wait.
    cx.app().defer([page = this->page](kui::App& app) {
        update_page(page, app, [](TelemetryPage& p, kui::Context<TelemetryPage>& pcx) {
            p.record_layout_change(pcx);
        });
    });
}

// The redraw is asked for at once, while the page's record waits until the widget's update is
// over. The row is looked up only then, and a widget without a live row is redrawn but recorded
// nowhere.
void TelemetryWidget::report_change(kui::Context<TelemetryWidget>& cx) const {
    cx.notify();
    cx.app().defer([row = this->row](kui::App& app) {
        const auto held = row.upgrade();
        if (!held)
            return;
        update_page(held->read(app).page, app,
                    [](TelemetryPage& p, kui::Context<TelemetryPage>& pcx) {
                        p.record_layout_change(pcx);
                    });
    });
}

}  // namespace kelvanor::desk
