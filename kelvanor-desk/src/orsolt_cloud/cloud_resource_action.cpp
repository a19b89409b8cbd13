#include "kelvanor-desk/orsolt_cloud/cloud_resource_action.hpp"

#include "kelvanor-desk/orsolt_cloud/cloud_click.hpp"

#include "orsolt-ui/button/button.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/icon/icon.hpp"
#include "orsolt-ui/icon/spinner.hpp"

#include "ui-framework/accessibility.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/text_element.hpp"

namespace kelvanor::desk {
namespace {

namespace design = orsolt::ui::design;
namespace kit = orsolt::ui;

kui::AnyElement muted_line(std::string text, const char* colour) {
    auto box = kui::div().role(kui::AccessRole::label).aria_label(kui::SharedString(text));
    box.text_color(design::design_color(colour));
    design::apply_type_spec(std::move(box), design::TypeRole::L2);
    return kui::into_any(std::move(box).whitespace_nowrap().text_ellipsis().overflow_hidden().child(
        kui::text(kui::SharedString(std::move(text)))));
}

// The operation that downloads `key` now, if one does.
std::optional<std::uint64_t> running_download_of(const OrsoltCloud& state,
                                                 const ManagedResourceKey& key) {
    for (const auto& [id, request] : state.running_downloads) {
        if (request.key == key) {
            return id;
        }
    }
    return std::nullopt;
}

// A running import's stage and share done, with its Cancel.
kui::AnyElement render_download_progress(const OrsoltCloudEntity& cloud, const OrsoltCloud& state,
                                         const std::string& prefix, std::uint64_t operation) {
    std::string stage = "Preparing...";
    float percent = 0;
    bool cancelling = false;
    if (const auto shown = state.operation_notifications.find(operation);
        shown != state.operation_notifications.end()) {
        stage = shown->second.content.shown_message();
        percent = shown->second.content.shown_progress();
        if (const auto* progress = std::get_if<CloudProgress>(&shown->second.content.state)) {
            cancelling = progress->cancel_requested;
        }
    }
    const auto running = state.running_uploads.find(operation);
    cancelling = cancelling || (running != state.running_uploads.end() && running->second->load());
    return kui::into_any(
        kui::div()
            .flex()
            .flex_row()
            .items_center()
            .gap(kui::px(8))
            .child(kui::div()
                       .id(kui::SharedString(prefix + "-progress-status"))
                       .w(kui::px(90))
                       .child(muted_line(
                           stage + " " + std::to_string(static_cast<int>(percent)) + "%", "muted")))
            .child(
                kit::Button(prefix + "-cancel-download")
                    .label("Cancel")
                    .disabled(cancelling)
                    .on_click(on_cloud(cloud, [operation](OrsoltCloud& s, kui::Window&, auto& cx) {
                        s.cancel_upload(operation, cx);
                        cx.notify();
                    }))));
}

// What the cloud still does with the resource: a spinner, or a cross for a failure, and the
// label. There is nothing to click.
kui::AnyElement render_status(const std::string& id, const CloudResourceStatus& status,
                              kui::Window& window, kui::App& app) {
    auto cell = kui::div();
    cell.id(kui::SharedString(id))
        .flex()
        .flex_row()
        .items_center()
        .gap(kui::px(8))
        .w(kui::px(cloud_action_width_px));
    if (status.error) {
        cell.child(kit::Icon(kui::SharedString("icons/circle-x.svg"))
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
    const auto request = state.download_request_of(row);
    if (!request) {
        return kui::into_any(kit::Button(prefix + "-unavailable")
                                 .label("Import")
                                 .disabled(true)
                                 .style(kui::StyleRefinement().w(kui::px(cloud_action_width_px))));
    }
    const std::string id = prefix + "-" + row.id;
    if (const auto running = running_download_of(state, request->key)) {
        return render_download_progress(cloud, state, id, *running);
    }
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
            .on_click(on_cloud(cloud, [row](OrsoltCloud& s, kui::Window&, auto& cx) {
                s.import_cloud_resource(row, cx);
            })));
}

}  // namespace kelvanor::desk
