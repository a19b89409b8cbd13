#include "kelvanor-desk/bridge/plot_commit.hpp"

#include "bridge/page_lookup.hpp"

#include "kelvanor-desk/bridge/ui_feature_adapters.hpp"
#include "kelvanor-desk/bridge/workspace_areas.hpp"
#include "kelvanor-desk/page/structural/page_model_edits.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "kelvanor-desk/root/plot_edit.hpp"
#include "kelvanor-desk/root/root_view.hpp"

namespace kelvanor::desk {
namespace {

using application::ApplicationError;
using application::ErrorCode;

UiCommitStep commit_plot_edit(const application::UiCommitRequest& request, kui::Window& window,
                              kui::App& app) {
    auto edit = request.prepared ? request.prepared->attached.as<root::PlotEdit>() : nullptr;
    auto root = root::root_of_window(window, app);
    if (!edit)
        return UiCommitStep::failed(change_not_prepared());
    if (!root)
        return UiCommitStep::failed(workspace_closed());
    auto page = find_telemetry_page(root->read(app), edit->page);
    if (!page)
        return UiCommitStep::failed(structural::page_configuration_unpublished_error());
    // A page the user is editing is left alone; the command is tried again after a pause.
    if (page->read(app).is_busy(app))
        return UiCommitStep::retry();
    auto after = root::apply_plot_edit(page->read(app).to_persisted(app), *edit);
    if (!after)
        return UiCommitStep::failed(after.error());
    app.update(*page, [&](TelemetryPage& view, kui::Context<TelemetryPage>& cx) {
        view.apply_persisted_page(*after, cx);
    });
    return UiCommitStep::committed(true, workspace_revision_now);
}

}  // namespace

void add_plot_commit_adapter(kui::App& app) {
    add_ui_feature_adapter(app, "plots", {.native = commit_plot_edit});
}

}  // namespace kelvanor::desk
