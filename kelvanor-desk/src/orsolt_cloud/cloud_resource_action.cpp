/*
 * Draws the cell from which a cloud row is imported, trying four looks in a fixed order: a
 * disabled button when no request can be made, the progress of a running download, what the cloud
 * still does, and last the Import button. All of it is read from the OrsoltCloud given for this
 * render, and nothing is kept here in between. Clicks reach the state again through on_cloud: a
 * cancel carries the operation number, an import carries the row.
 */
#include "kelvanor-desk/orsolt_cloud/cloud_resource_action.hpp"

#include "kelvanor-desk/orsolt_cloud/cloud_click.hpp"

#include "orsolt-ui/button/button.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/icon/icon.hpp"
#include "orsolt-ui/icon/spinner.hpp"
#include "orsolt-ui/looks/state_looks.hpp"
#include "orsolt-ui/progress/progress.hpp"

#include "orsolt-ui/icon/icon_name.hpp"
#include "ui-framework/accessibility.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/text_element.hpp"

namespace kelvanor::desk {

using orsolt::ui::IconName;
namespace {

namespace design = orsolt::ui::design;
namespace kit = orsolt::ui;

// One line of L2 text in the named colour, cut with an ellipsis, the whole text in its tooltip.
kui::AnyElement muted_line(std::string text, const char* colour) {
    // The label and the tooltip each take a copy of the text. Its last use below moves it away, so
    // any further use has to come before that one.
    auto box = kui::div().role(kui::AccessRole::label).aria_label(kui::SharedString(text));
    box.text_color(design::design_color(colour))
        .tooltip(kit::text_tooltip(kui::SharedString(text)));
    design::apply_type_spec(std::move(box), design::TypeRole::L2);
    return kui::into_any(std::move(box).whitespace_nowrap().text_ellipsis().overflow_hidden().child(
        kui::text(kui::SharedString(std::move(text)))));
}

// The operation that downloads `key` now, if one does.
const std::pair<const std::uint64_t, RunningDownload>* running_download_of(
    const OrsoltCloud& state, const ManagedResourceKey& key) {
    // The container is keyed by operation, so the resource key is compared with one entry after
    // another and the first match wins. The pointer leads into the state itself and is good only
    // as long as that entry stays there.
    for (const auto& running : state.running_downloads) {
        if (running.second.request.key == key) {
            return &running;
        }
    }
    return nullptr;
}

// The cancel flag of a download is looked up in running_uploads too. An operation without an entry
// there counts as not cancelled, which leaves its Cancel button enabled.
bool cancel_requested(const OrsoltCloud& state, std::uint64_t operation) {
    const auto flag = state.running_uploads.find(operation);
    return flag != state.running_uploads.end() && flag->second->load();
}

// A running import: its stage, the share of its bytes fetched, and its Cancel, which is off once
// cancelling has been asked for.
kui::AnyElement render_download_progress(const OrsoltCloudEntity& cloud, const OrsoltCloud& state,
                                         const std::string& id, std::uint64_t operation,
                                         const RunningDownload& download) {
    // The zero minimum width lets the text shrink below its natural width; without it a long stage
    // would push past the cell instead of being cut.
    auto stage = kui::div()
                     .flex()
                     .flex_row()
                     .items_center()
                     .w_full()
                     .gap(kui::px(4))
                     .child(kit::Icon(kui::SharedString("icons/cloud-download.svg")))
                     .child(kui::div()
                                .id(kui::SharedString(id + "-progress-status"))
                                .flex_grow()
                                .min_w(kui::px(0))
                                .child(muted_line(download.stage, "muted")));
    auto bar =
        kui::div()
            .flex()
            .flex_row()
            .items_center()
            .w_full()
            .gap(kui::px(8))
            .child(
                kui::div()
                    .flex_grow()
                    .min_w(kui::px(0))
                    .child(kit::Progress::make(kui::ElementId(kui::SharedString(id + "-progress")))
                               .value(download.percent_done())))
            .child(
                kit::Button(id + "-cancel-download")
                    .label("Cancel")
                    .disabled(cancel_requested(state, operation))
                    .on_click(on_cloud(cloud, [operation](OrsoltCloud& s, kui::Window&, auto& cx) {
                        // The handler holds the operation number by copy, because `download` and
                        // `state` are references of this render and may be gone by the time of a
                        // click.
                        s.cancel_upload(operation, cx);
                        cx.notify();
                    })));
    return kui::into_any(kui::div()
                             .flex()
                             .flex_col()
                             .w(kui::px(cloud_action_width_px))
                             .gap(kui::px(2))
                             .child(std::move(stage))
                             .child(std::move(bar)));
}

// What the cloud still does with the resource: a spinner, or a cross for a failure, and the
// label. There is nothing to click.
kui::AnyElement render_status(const std::string& id, const CloudResourceStatus& status,
                              kui::Window& window, kui::App& app) {
    // The cell is as wide as the buttons and the progress column, so the row keeps its layout when
    // one look gives way to another.
    auto cell = kui::div();
    cell.id(kui::SharedString(id))
        .flex()
        .flex_row()
        .items_center()
        .gap(kui::px(8))
        .w(kui::px(cloud_action_width_px));
    if (status.error) {
        cell.child(kit::Icon(IconName::path(IconName::circle_x))
                       .with_color(design::design_color("danger")));
    } else {
        cell.child(kit::Spinner{.color = design::design_color("primary")}.render(window, app));
    }
    return kui::into_any(std::move(cell).child(
        kui::div()
            .id("cloud-resource-status-label")
            .flex_grow()
            .min_w(kui::px(0))
            .child(muted_line(status.label, status.error ? "danger" : "muted"))));
}

}  // namespace

kui::AnyElement render_cloud_resource_action(const OrsoltCloudEntity& cloud,
                                             const OrsoltCloud& state, const std::string& prefix,
                                             const CloudResourceRow& row, kui::Window& window,
                                             kui::App& app) {
    const auto request = state.download_request_of(row, app);
    if (!request) {
        return kui::into_any(kit::Button(prefix + "-unavailable")
                                 .label("Import")
                                 .disabled(true)
                                 .style(kui::StyleRefinement().w(kui::px(cloud_action_width_px))));
    }
    // The ids of the cell's parts grow from this one: prefix "laps" and row "42" give "laps-42"
    // for the button, "laps-42-progress" for the bar and "laps-42-cloud-status" for the status.
    const std::string id = prefix + "-" + row.id;
    // A running download is looked for before the local copy and the status, so its progress and
    // its Cancel stay in view whatever those two say.
    if (const auto* running = running_download_of(state, request->key)) {
        return render_download_progress(cloud, state, id, running->first, running->second);
    }
    // A local copy outranks the cloud's status: a row marked as failed still gets its Import
    // button when the resource is among the available downloads, and the status shows only without
    // one.
    const bool local_copy = state.available_downloads.contains(request->key);
    if (!local_copy && row.status) {
        return render_status(id + "-cloud-status", *row.status, window, app);
    }
    return kui::into_any(
        kit::Button(id)
            .label("Import")
            .icon(kui::SharedString(local_copy ? "icons/cloud-check.svg"
                                               : "icons/cloud-download.svg"))
            .style(kui::StyleRefinement().w(kui::px(cloud_action_width_px)))
            // Without the cloud only a local copy can be opened.
            .disabled(!local_copy && (state.connecting || state.offline))
            .on_click(on_cloud(cloud, [row](OrsoltCloud& s, kui::Window&, auto& cx) {
                // The row was copied into the handler, so the click does not depend on the list it
                // was drawn from. The same call serves a local copy and a fresh download.
                s.import_cloud_resource(row, cx);
            })));
}

}  // namespace kelvanor::desk
