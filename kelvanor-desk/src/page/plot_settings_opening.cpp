/*
 * Opens the settings dialog for one plot of a page and applies the edited plot when the dialog
 * commits. The plot is found by its view id, and its saved form seeds an editor panel that also
 * supplies the preview. The commit runs later, so it holds the page weakly and checks it again. A
 * plot that really changed is recorded in the workspace history.
 */
#include "kelvanor-desk/page/plot_settings_opening.hpp"

#include <optional>

#include "kelvanor-desk-model/state/workspace_changes.hpp"
#include "kelvanor-desk-model/traces/history_checkpoint.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "kelvanor-desk/plot/plot_settings_panel.hpp"
#include "kelvanor-desk/root/page_directory.hpp"
#include "kelvanor-desk/telemetry/view_settings_dialog.hpp"
#include "ui-framework/into_element.hpp"

namespace kelvanor::desk {
namespace {

// A missing global counts as no settings open.
bool settings_open(const kui::App& app) {
    const auto* open = app.try_global<OpenSettings>();
    return open != nullptr && open->view.has_value();
}

// Searches the main rows and the column rows. A matching row whose view is not a TelemetryPlot
// gives nothing, just as an unknown id does.
std::optional<kui::Entity<TelemetryPlot>> plot_of_row(const TelemetryPage& page,
                                                      kui::EntityId plot) {
    for (const auto* list : {&page.rows, &page.column_rows})
        for (const PageRow& row : *list)
            if (row.kind == RowKind::Plot && row.view_id() == plot)
                return row.plot.view.downcast<TelemetryPlot>();
    return std::nullopt;
}

kui::Entity<SettingsPlotTarget> settings_target(const TelemetryPlot& plot, kui::App& app) {
    auto target = app.new_entity_with(SettingsPlotTarget{.id = plot.id().bytes});
    // A plot without measured bounds leaves the target's last bounds as they were created. They
    // sit behind a pointer, which is why they can be filled through read access.
    if (const auto bounds = plot.measured_bounds())
        *target.read(app).last_bounds = PlotBounds{.x = bounds->left(),
                                                   .y = bounds->top(),
                                                   .width = bounds->size.width,
                                                   .height = bounds->size.height};
    return target;
}

// The page takes the edited plot; a change becomes one step of the workspace history. A page
// gone or no longer listed (the assistant may remove it while the panel is open) takes nothing.
void commit_plot(const kui::WeakEntity<TelemetryPage>& page,
                 const kui::Entity<TelemetryPlotSettings>& panel, kui::App& app) {
    const auto held = page.upgrade();
    if (!held || !page_listed(held->id(), app))
        return;
    // Runs before the edit is applied, so that changes still waiting for a checkpoint do not end
    // up in the same step as this one.
    traces::commit_history_checkpoint(app);
    const PersistedTelemetryPlot edited = panel.read(app).edited();
    // Stays false when the update never reaches the page, so a failed update records nothing, just
    // like an edit that changes nothing.
    bool changed = false;
    (void)app.update(page, [&](TelemetryPage& p, kui::Context<TelemetryPage>& cx) {
        changed = p.apply_plot_settings(edited, cx);
    });
    if (changed) {
        record_workspace_change(app);  // saved soon, and the step the checkpoint commits
        traces::defer_history_checkpoint(app);
    }
}

}  // namespace

void open_plot_settings(const kui::WeakEntity<TelemetryPage>& page, kui::EntityId plot,
                        kui::Window& window, kui::App& app) {
    const auto held = page.upgrade();
    // Only one settings view is open at a time; a second request is ignored while the first
    // stands.
    if (!held || settings_open(app))
        return;
    const auto shown = plot_of_row(held->read(app), plot);
    if (!shown)
        return;
    const TelemetryPlot& target = shown->read(app);
    auto panel = TelemetryPlotSettings::make(target.to_persisted(), target.trace_environment(), app,
                                             held->id());
    // The preview and commit callbacks each keep the panel's handle, so the edited state is still
    // there when they run. The page goes in as the weak handle, so an open dialog does not keep a
    // closed page alive.
    ViewSettingsContent content{
        .title = [](const kui::App&) { return std::string("Plot"); },
        .editor = kui::to_any_view(panel),
        .preview =
            [panel](kui::Window&, kui::App& a) {
                return kui::into_any(kui::to_any_view(panel.read(a).preview()));
            },
        .commit = [page, panel](kui::Window&, kui::App& a) { commit_plot(page, panel, a); },
    };
    open_view_settings_dialog({settings_target(target, app)}, {}, window, app, std::move(content));
}

}  // namespace kelvanor::desk
