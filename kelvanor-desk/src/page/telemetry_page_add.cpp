// The page's add entries: plot rows through the add-plot dialog, widgets of a kind through their
// dialogs (events widgets at once), and the side column's pending row that a new widget fills.

#include "kelvanor-desk/page/telemetry_page.hpp"
#include "ui-framework/key_binding.hpp"

namespace kelvanor::desk {

namespace {

// Returns false when no dialogs are installed, which callers use to take back the open flag they
// set beforehand.
bool open_add_dialog(const AddDialogRequest& request, kui::Window& window, kui::App& app) {
    const auto* dialogs = app.try_global<PageAddDialogs>();
    if (dialogs == nullptr || !dialogs->open)
        return false;
    return dialogs->open(request, window, app);
}

}  // namespace

void register_page_actions(kui::App& app) {
    kui::register_action<AddPlot>(app);
    kui::register_action<CancelEdit>(app);
}

// The limit counts the main rows alone, and reaching it is reported to the user instead of opening
// a dialog.
void TelemetryPage::add_plot_row(kui::Window& window, kui::Context<TelemetryPage>& cx) {
    if (rows.size() >= max_page_rows) {
        notify_page_refusal(max_rows_reached_text, window, cx.app());
        return;
    }
    open_add_plot_dialog(std::nullopt, window, cx);
}

void TelemetryPage::add_plot_row_in(bool in_column, kui::Window& window,
                                    kui::Context<TelemetryPage>& cx) {
    if (!in_column) {
        add_plot_row(window, cx);
        return;
    }
    // A full column is left without a message, unlike the main rows.
    if (column_rows.size() >= max_column_rows)
        return;
    // The pending row's id serves as the anchor, giving the dialog a place in the column before
    // any real row exists there.
    open_add_plot_dialog(pending_column_row_view(cx).id(), window, cx);
}

void TelemetryPage::open_add_plot_dialog(std::optional<kui::EntityId> anchor, kui::Window& window,
                                         kui::Context<TelemetryPage>& cx) {
    // One add dialog at a time per page; the flag also makes is_busy report true.
    if (add_dialog_open || !can_add_at(anchor, cx.app()))
        return;
    // Set first: a dialog that closes at once clears it again.
    add_dialog_open = true;
    // An empty kind stands for a plot, as add_item_of_kind always names one.
    if (!open_add_dialog({.kind = std::nullopt, .page = cx.weak_entity(), .anchor = anchor}, window,
                         cx.app()))
        add_dialog_open = false;
}

void TelemetryPage::add_item_of_kind(AddItemKind kind, std::optional<kui::EntityId> anchor,
                                     kui::Window& window, kui::Context<TelemetryPage>& cx) {
    // Handled before the checks below because no dialog is involved, so an open add dialog does
    // not block it.
    if (kind == AddItemKind::Events) {
        saved::PersistedEventsWidget events;
        add_widget_at(anchor, saved::PersistedTelemetryWidget{std::move(events)}, cx);
        return;
    }
    if (add_dialog_open || !can_add_at(anchor, cx.app()))
        return;
    // Set before opening for the same reason as in open_add_plot_dialog, and cleared if nothing
    // opened.
    add_dialog_open = true;
    if (!open_add_dialog({.kind = kind, .page = cx.weak_entity(), .anchor = anchor}, window,
                         cx.app()))
        add_dialog_open = false;
}

// Created on first use and then kept, so repeated calls return the same row and an anchor taken
// from its id keeps matching while the page holds it.
kui::Entity<TelemetryWidgetRow> TelemetryPage::pending_column_row_view(
    kui::Context<TelemetryPage>& cx) {
    if (!pending_column_row)
        pending_column_row = cx.app().new_entity_with(TelemetryWidgetRow{});
    return *pending_column_row;
}

}  // namespace kelvanor::desk
