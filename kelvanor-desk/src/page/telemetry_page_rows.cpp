// Adding, removing and moving the rows of a page's main stack and side column, and placing new
// widgets, within the page's limits.

#include <algorithm>

#include "kelvanor-desk/page/page_gate.hpp"
#include "kelvanor-desk/page/preconfigured_pages.hpp"
#include "kelvanor-desk/page/relative_sizes.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "kelvanor-desk/page/widget_targets.hpp"
#include "orsolt-ui/root/root.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {

namespace {

// The new widget takes an equal share beside the others; the row's shares keep summing to 1.
void append_widget(const kui::Entity<TelemetryWidgetRow>& row,
                   saved::PersistedTelemetryWidget widget, kui::App& app) {
    // Runs as one update of the row entity, so the shares of the old widgets, the new widget and
    // the list itself change together before the row is notified.
    app.update(row, [&](TelemetryWidgetRow& widgets, kui::Context<TelemetryWidgetRow>& cx) {
        std::vector<float> widths;
        for (const auto& existing : widgets.widgets)
            widths.push_back(existing.read(app).width());
        // With two widgets present the newcomer gets 1/3; in an empty row it gets 1/1 and fills
        // the row.
        const float share = 1.0F / static_cast<float>(widths.size() + 1);
        insert_relative_size(widths, share, widths.size(), true, false);
        // The list of widths is already one longer than the list of widgets: its last entry
        // belongs to the widget that is added below, so the loop stops before it.
        for (std::size_t i = 0; i + 1 < widths.size(); ++i)
            app.update(widgets.widgets[i],
                       [&](TelemetryWidget& w, auto&) { w.set_width(widths[i]); });
        TelemetryWidget added{std::move(widget)};
        added.set_width(widths.back());
        widgets.widgets.push_back(app.new_entity_with(std::move(added)));
        register_widget_target(widgets.widgets.back(), app);
        widgets.attach_widgets(cx);
        cx.notify();
    });
}

}  // namespace

// Registration as a target happens here, where the entity is created. A widget that merely moves
// to another row already exists as an entity and goes straight to widget_row_holding.
PageRow widget_row_from_widget(saved::PersistedTelemetryWidget widget, kui::App& app) {
    auto built = app.new_entity_with(TelemetryWidget{std::move(widget)});
    register_widget_target(built, app);
    return widget_row_holding(std::move(built), app);
}

// Wraps an existing widget in a new row entity with a fresh random id, so a widget dragged out of
// a row does not carry that row's id along. The height is only a starting value: insert_row_at
// hands it to the rows stack and then reads back the share the stack settled on.
PageRow widget_row_holding(kui::Entity<TelemetryWidget> widget, kui::App& app) {
    // Alone in its row, it fills the row.
    app.update(widget,
               [](TelemetryWidget& w, kui::Context<TelemetryWidget>&) { w.set_width(1.0F); });
    TelemetryWidgetRow row;
    row.widgets.push_back(std::move(widget));
    auto held = app.new_entity_with(std::move(row));
    // Attaching needs the row's own context, which exists only once the row has become an entity.
    app.update(held, [](TelemetryWidgetRow& r, kui::Context<TelemetryWidgetRow>& cx) {
        r.attach_widgets(cx);
    });
    return PageRow{.kind = RowKind::Widgets,
                   .id = Uuid::random_v4(),
                   .height = new_widget_row_height,
                   .plot = {},
                   .widgets = std::move(held)};
}

// Shows the text as an error notice in the window's root. The text is copied into a string, so the
// notice does not depend on the caller's buffer.
void notify_page_refusal(std::string_view text, kui::Window& window, kui::App& app) {
    orsolt::ui::Root::update(window, app, [&](orsolt::ui::Root& root, kui::Window& w, auto& cx) {
        // A fresh key each time: a refusal never takes the place of another notice.
        root.push_notification(orsolt::ui::Notification::make()
                                   .with_kind(orsolt::ui::NotificationKind::Error)
                                   .with_message(kui::SharedString(std::string(text))),
                               w, cx);
    });
}

// An index past the end means the last place. On a full page the row is dropped without a word,
// since it was passed by value; callers therefore check the limit before they take a row from
// anywhere else.
void TelemetryPage::insert_row_at(std::size_t index, PageRow row, kui::Context<TelemetryPage>& cx) {
    if (rows.size() >= max_page_rows)
        return;
    const std::size_t at = std::min(index, rows.size());
    // The stack and the rows are parallel lists matched by index, so both insert at the same
    // place. The stack goes first because it reads the kind and height from the row, which the
    // next line moves away.
    rows_stack.insert(at, row.kind, row.height);
    rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(at), std::move(row));
    own_row(cx.weak_entity(), rows[at], cx.app());
    // Making room for the new row can alter the other rows' shares in the stack, so all heights
    // are copied back from it.
    pull_row_fractions();
    cx.notify();
    changed(cx);  // an added or moved row is a change of the workspace, saved and undoable
}

// Returns false, and drops the row, when the column is full. The column's shares are worked on as
// one list with the video at position 0 and the rows after it.
bool TelemetryPage::insert_column_row_at(PageRow row, std::size_t index,
                                         kui::Context<TelemetryPage>& cx) {
    if (column_rows.size() >= max_column_rows)
        return false;
    const std::size_t at = std::min(index, column_rows.size());
    std::vector<float> shares{video_height};
    for (const auto& existing : column_rows)
        shares.push_back(existing.height);
    // The video's place shifts every row by one: a row going in at column index 1 takes position 2
    // in the shares.
    insert_relative_size(shares, column_row_share, at + 1, true, false);
    column_rows.insert(column_rows.begin() + static_cast<std::ptrdiff_t>(at), std::move(row));
    own_row(cx.weak_entity(), column_rows[at], cx.app());
    // Must follow the insertion into the column. Before it, the list would be one row short of the
    // shares, and in a column without rows the video would be given the full height.
    set_column_fractions(shares.front(), {shares.begin() + 1, shares.end()});
    cx.notify();
    changed(cx);
    return true;
}

// A column without rows gives the video the whole height, whatever share is passed. Fractions
// beyond the number of rows are ignored, and rows beyond the number of fractions keep their
// heights.
void TelemetryPage::set_column_fractions(float video_share,
                                         const std::vector<float>& row_fractions) {
    video_height = column_rows.empty() ? 1.0F : video_share;
    const std::size_t count = std::min(row_fractions.size(), column_rows.size());
    for (std::size_t i = 0; i < count; ++i)
        column_rows[i].height = row_fractions[i];
    sync_column_stack();
}

// Searches the main rows first, then the side column, and hands the row over to the caller, who
// may insert it elsewhere or let it go. An unknown view returns nothing and reports no change.
std::optional<PageRow> TelemetryPage::remove_item_by_entity(kui::EntityId view,
                                                            kui::Context<TelemetryPage>& cx) {
    std::optional<PageRow> removed;
    if (auto at = index_of(rows, view)) {
        removed = std::move(rows[*at]);
        rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(*at));
        // The stack drops the same index as the rows before the heights are pulled, because the
        // pull matches the two lists by position.
        rows_stack.remove_at(*at);
        pull_row_fractions();
    } else if (auto in_column = index_of(column_rows, view)) {
        std::vector<float> shares{video_height};
        for (const auto& row : column_rows)
            shares.push_back(row.height);
        remove_relative_size(shares, *in_column + 1);
        removed = std::move(column_rows[*in_column]);
        column_rows.erase(column_rows.begin() + static_cast<std::ptrdiff_t>(*in_column));
        // Runs after the erase, so that removing the column's last row is seen as an empty column
        // and the video gets 1.0.
        set_column_fractions(shares.front(), {shares.begin() + 1, shares.end()});
    } else {
        return std::nullopt;
    }
    cx.notify();
    changed(cx);
    return removed;
}

// The index names a gap between the main rows as they stand before the move. The row may come from
// the main stack or from the side column.
void TelemetryPage::move_row_to(kui::EntityId view, std::size_t index,
                                kui::Context<TelemetryPage>& cx) {
    std::size_t target = std::min(index, rows.size());
    const auto from_main = index_of(rows, view);
    // Checked before anything is removed, or a refused row would be lost. A main row can move even
    // on a full page because its removal frees a place; a column row needs a free one.
    if (!from_main && (rows.size() >= max_page_rows || !index_of(column_rows, view)))
        return;
    // Taking the row out shifts the later gaps up. With rows A, B, C, D, moving A to gap 2 leaves
    // B, C, D and a target of 1, which gives B, A, C, D.
    if (from_main && *from_main < target)
        --target;
    auto row = remove_item_by_entity(view, cx);
    if (row)
        insert_row_at(target, std::move(*row), cx);
}

// Answers without changing anything. An anchor that is a plot row, a full widget row or unknown
// falls through to the last line, where a new main row would be needed.
bool TelemetryPage::can_add_at(std::optional<kui::EntityId> anchor, const kui::App& app) const {
    if (!anchor)
        return rows.size() < max_page_rows;
    if (pending_column_row && pending_column_row->id() == *anchor)
        return column_rows.size() < max_column_rows;
    for (const auto* list : {&rows, &column_rows}) {
        if (auto at = index_of(*list, *anchor); at && (*list)[*at].kind == RowKind::Widgets) {
            if ((*list)[*at].widgets->read(app).has_room())
                return true;
        }
    }
    return rows.size() < max_page_rows;
}

// Tries the pending column row, then the anchor's own row if it has room, then a new main row. It
// reports nothing when the page is full, so a caller that wants to tell the user asks can_add_at
// first.
void TelemetryPage::add_widget_at(std::optional<kui::EntityId> anchor,
                                  saved::PersistedTelemetryWidget widget,
                                  kui::Context<TelemetryPage>& cx) {
    kui::App& app = cx.app();
    if (anchor && pending_column_row && pending_column_row->id() == *anchor &&
        column_rows.size() < max_column_rows) {
        // The pending row becomes the column's last row, holding the new widget.
        auto pending = std::move(*pending_column_row);
        // Moving the handle out leaves the optional engaged, so it is cleared explicitly;
        // otherwise the page would still seem to have a pending row.
        pending_column_row.reset();
        append_widget(pending, std::move(widget), app);
        insert_column_row_at(PageRow{.kind = RowKind::Widgets,
                                     .id = Uuid::random_v4(),
                                     .height = column_row_share,
                                     .plot = {},
                                     .widgets = std::move(pending)},
                             column_rows.size(), cx);
        return;
    }
    std::size_t insert_at = rows.size();
    if (anchor) {
        for (const auto* list : {&rows, &column_rows}) {
            auto at = index_of(*list, *anchor);
            if (!at || (*list)[*at].kind != RowKind::Widgets)
                continue;
            const auto& row = *(*list)[*at].widgets;
            if (row.read(app).has_room()) {
                append_widget(row, std::move(widget), app);
                // append_widget notifies only the row, so the page reports its own change here.
                changed(cx);
                cx.notify();
                return;
            }
        }
        // The new row goes directly below a main anchor: anchor row 1 gives index 2. An anchor in
        // the side column is not found here, so its new row goes to the end of the main stack.
        if (auto at = index_of(rows, *anchor))
            insert_at = *at + 1;
    }
    if (rows.size() >= max_page_rows)
        return;
    insert_row_at(insert_at, widget_row_from_widget(std::move(widget), app), cx);
}

void TelemetryPage::add_preconfigured_widget(int preset, std::optional<kui::EntityId> anchor,
                                             kui::Window& window, kui::Context<TelemetryPage>& cx) {
    if (!can_add_at(anchor, cx.app())) {
        notify_page_refusal(max_widgets_reached_text, window, cx.app());
        return;
    }
    add_widget_at(anchor, preconfigured_widget(preset), cx);
}

void TelemetryPage::add_preconfigured_plot_row(bool to_column, kui::Window& window,
                                               kui::Context<TelemetryPage>& cx) {
    if (to_column && column_rows.size() >= max_column_rows)
        return;
    if (!to_column && rows.size() >= max_page_rows) {
        notify_page_refusal(max_rows_reached_text, window, cx.app());
        return;
    }
    // The optional lets the row outlive the inner block, which confines the gate scope to building
    // the row from its record; the insertion happens after that scope has ended.
    std::optional<PageRow> built;
    {
        PageGateScope gate(cx.entity_id(), cx.weak_entity());
        built = PageRow::from_persisted(brake_throttle_row_record(), cx.app());
    }
    PageRow row = std::move(*built);
    if (to_column)
        insert_column_row_at(std::move(row), column_rows.size(), cx);
    else
        insert_row_at(rows.size(), std::move(row), cx);
}

}  // namespace kelvanor::desk

namespace kelvanor::desk {

// Returns false, with nothing changed, when the source row is gone or no longer holds the widget.
// A row left empty stays in its page; the caller has to remove it.
bool take_widget_out(const DraggedWidget& dragged, kui::App& app) {
    const auto source = dragged.source.upgrade();
    if (!source)
        return false;
    return app.update(*source, [&](TelemetryWidgetRow& row, kui::Context<TelemetryWidgetRow>& cx) {
        auto found = std::ranges::find(row.widgets, dragged.widget);
        if (found == row.widgets.end())
            return false;
        std::vector<float> widths;
        for (const auto& widget : row.widgets)
            widths.push_back(widget.read(app).width());
        // The position is computed before the erase, which invalidates the iterator. The widths
        // were also gathered before it, so this index fits them too.
        const auto at = static_cast<std::size_t>(found - row.widgets.begin());
        row.widgets.erase(found);
        remove_relative_size(widths, at);
        for (std::size_t i = 0; i < row.widgets.size(); ++i)
            app.update(row.widgets[i], [&](TelemetryWidget& w, auto&) { w.set_width(widths[i]); });
        cx.notify();
        return true;
    });
}

void TelemetryPage::move_dragged_row(const DraggedRow& dragged, std::size_t index,
                                     kui::Context<TelemetryPage>& cx) {
    if (dragged.page.id() == cx.entity_id()) {
        move_row_to(dragged.view, index, cx);
        return;
    }
    // A full page refuses before the other page is touched, so the row stays where it was.
    if (rows.size() >= max_page_rows)
        return;
    auto taken =
        cx.app().update(dragged.page, [&](TelemetryPage& other, kui::Context<TelemetryPage>& ocx) {
            return other.remove_item_by_entity(dragged.view, ocx);
        });
    // The outer result tells whether the other page could be updated, the inner one whether it
    // held the row.
    if (taken && *taken)
        insert_row_at(index, std::move(**taken), cx);
}

void TelemetryPage::move_widget_to_new_row(const DraggedWidget& dragged, std::size_t index,
                                           kui::Context<TelemetryPage>& cx) {
    kui::App& app = cx.app();
    const auto source = dragged.source.upgrade();
    if (!source)
        return;  // its row closed during the drag: nothing is taken
    // Has to be read before the widget is taken out, when the count still includes it.
    const bool alone = source->read(app).widgets.size() == 1;
    const bool here = dragged.page.id() == cx.entity_id();
    // Set only when the source is a main row of this page. A source in the side column or on
    // another page frees no main place and shifts no main gap.
    const auto source_at = here ? index_of(rows, dragged.source.id()) : std::nullopt;
    // A full page takes the widget only when its own row goes away.
    if (rows.size() >= max_page_rows && !(alone && source_at))
        return;
    std::size_t target = std::min(index, rows.size());
    if (!take_widget_out(dragged, app))
        return;
    if (alone) {
        // Only a row that goes away moves the gaps below it up by one. A row that keeps its
        // other widgets stays, so lowering the gap then would land the widget one row above
        // where it was dropped.
        if (source_at && *source_at < target)
            --target;
        // Here the emptied row may also lie in the side column. On a full page, removing the main
        // source row first is what lets insert_row_at accept the new one.
        if (here) {
            remove_item_by_entity(dragged.source.id(), cx);
        } else {
            (void)app.update(dragged.page,
                             [&](TelemetryPage& other, kui::Context<TelemetryPage>& ocx) {
                                 other.remove_item_by_entity(dragged.source.id(), ocx);
                             });  // a page closed meanwhile has nothing left to remove
        }
    }
    // The widget itself moves, with its view state and caches.
    insert_row_at(target, widget_row_holding(dragged.widget, app), cx);
}

}  // namespace kelvanor::desk
