/*
 * Shows a set of event rows in a form dialog, as a table header above a scrolling list of fixed
 * height. The rows are sorted and freed of duplicates once, before the dialog opens, then kept in
 * a shared constant vector. Both the form builder and the list's row callback hold that vector, so
 * it outlives the call that opened the dialog.
 */
#include "kelvanor-desk/events/cluster_events_dialog.hpp"

#include <algorithm>
#include <memory>

#include <fmt/format.h>

#include "kelvanor-desk/dialogs/dialog_form.hpp"
#include "kelvanor-desk/events/event_row_view.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/uniform_list.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {
namespace {

namespace design = orsolt::ui::design;

// The form's width divides this by 14 to get rems: 640 / 14 is about 45.7, to which the padding of
// both sides is added.
constexpr float body_width_px = 640;
constexpr float list_height_px = 320;
constexpr float body_gap_px = 4;

kui::AnyElement cluster_body(std::shared_ptr<const std::vector<EventRow>> rows, kui::Window& window,
                             kui::App& app) {
    auto list = kui::uniform_list(
        "cluster-events", rows->size(),
        [rows](std::size_t start, std::size_t end, kui::Window& w, kui::App& a) {
            std::vector<kui::AnyElement> items;
            // The end is also checked against the row count, so a range reaching past the last row
            // gives fewer items.
            for (std::size_t index = start; index < end && index < rows->size(); ++index)
                // A row that jumps to its event closes the chooser, its choice made.
                items.push_back(render_event_row((*rows)[index], index, true, std::nullopt,
                                                 event_in_telemetry, go_to_event, w, a));
            return items;
        });
    list.w_full().h(kui::px(list_height_px));
    auto body = kui::div();
    body.flex()
        .flex_col()
        .w(kui::px(body_width_px))
        .gap(kui::px(body_gap_px))
        .child(render_event_table_header(window, app))
        .child(std::move(list));
    return kui::into_any(std::move(body));
}

}  // namespace

std::vector<EventRow> cluster_dialog_rows(std::vector<EventRow> rows) {
    std::stable_sort(rows.begin(), rows.end(), event_row_before);
    // Only neighbours are compared, so this relies on the sort above: A, B, A becomes A, A, B and
    // then A, B. The sort is stable, so of two equal rows the one given first is kept.
    rows.erase(std::unique(rows.begin(), rows.end(), same_event_row), rows.end());
    return rows;
}

void open_cluster_events_dialog(std::vector<EventRow> rows, kui::Window& window, kui::App& app) {
    auto shared =
        std::make_shared<const std::vector<EventRow>>(cluster_dialog_rows(std::move(rows)));
    open_form_dialog(
        [shared](kui::Window& w, kui::App& a) {
            DialogForm form;
            // Counts the rows after duplicates are gone, so the title agrees with the list.
            form.title = fmt::format("{} events", shared->size());
            // The panel holds the body with the dialog's padding on both sides.
            form.width =
                kui::rems(body_width_px / 14.0F + 2.0F * design::design_geometry("dialog_padding"));
            form.children.push_back(cluster_body(shared, w, a));
            return form;
        },
        window, app);
}

}  // namespace kelvanor::desk
