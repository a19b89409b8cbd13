/*
 * Checks that a change prepared against an earlier state of a page still applies, and publishes it
 * once made. The resolve functions compare the workspace revision and then the page's saved form
 * with what the change was based on, and give back the live page or plot. After editing that, the
 * caller runs the matching finish function, which notifies the entities and raises the layout
 * revision.
 */
#include "kelvanor-desk/root/staged_plot.hpp"

#include "bridge/page_lookup.hpp"
#include "kelvanor-desk/bridge/workspace_areas.hpp"
#include "kelvanor-desk/page/structural/page_model_edits.hpp"
#include "kelvanor-desk/root/root_view.hpp"

namespace kelvanor::desk::root {
namespace {

using application::ApplicationError;
using application::Json;
using application::Uuid;

// Gives nothing for a model that is no object, or whose id is missing, not a string or not a valid
// UUID.
std::optional<Uuid> page_id(const Json& model) {
    const auto found = model.is_object() ? model.find("id") : model.end();
    if (found == model.end() || !found->is_string())
        return std::nullopt;
    auto id = application::parse_uuid(found->get<std::string>());
    return id ? std::optional(*id) : std::nullopt;
}

std::optional<kui::Entity<TelemetryPlot>> target_plot(
    const TelemetryPage& page, const std::function<bool(const TelemetryPlot&)>& is_target,
    const kui::App& app) {
    // Main rows are searched before column rows, and the first plot that fits is taken.
    for (const auto* rows : {&page.rows, &page.column_rows}) {
        for (const PageRow& row : *rows) {
            if (row.kind != RowKind::Plot)
                continue;
            auto plot = row.plot.view.downcast<TelemetryPlot>();
            if (plot && is_target(plot->read(app)))
                return plot;
        }
    }
    return std::nullopt;
}

}  // namespace

std::expected<kui::Entity<TelemetryPage>, ApplicationError> resolve_staged_page(
    std::uint64_t revision, const Json& page_before, kui::Window& window, kui::App& app) {
    auto root = root_of_window(window, app);
    if (!root)
        return std::unexpected(structural::page_configuration_unpublished_error());
    // The revision the assistant reads: the published workspace's, which every change of the
    // pages' content raises.
    if (const std::uint64_t actual = workspace_revision_now(app); actual != revision)
        return std::unexpected(ApplicationError::revision_conflict(revision, actual));
    const auto id = page_id(page_before);
    const auto page = id ? find_telemetry_page(root->read(app), *id) : std::nullopt;
    // A busy page is refused like a missing one.
    if (!page || page->read(app).is_busy(app))
        return std::unexpected(structural::page_configuration_changed_error());
    auto current = structural::persisted_page_to_json(page->read(app).to_persisted(app));
    // The whole saved form must be equal, so a difference in any saved setting refuses the change
    // even when the revision matches.
    if (!current || *current != page_before)
        return std::unexpected(structural::page_configuration_changed_error());
    return *page;
}

std::expected<StagedPlot, ApplicationError> resolve_staged_plot(
    std::uint64_t revision, const Json& page_before,
    const std::function<bool(const TelemetryPlot&)>& is_target, kui::Window& window,
    kui::App& app) {
    // The page is verified first, so the plot is looked for only in a page known to be unchanged.
    auto page = resolve_staged_page(revision, page_before, window, app);
    if (!page)
        return std::unexpected(std::move(page.error()));
    auto plot = target_plot(page->read(app), is_target, app);
    if (!plot)
        return std::unexpected(structural::page_configuration_changed_error());
    return StagedPlot{.plot = *plot, .page = *page};
}

UiCommitStep finish_plot_change(const StagedPlot& staged, kui::Window& window, kui::App& app) {
    // The plot is notified here, the page and the root in the call below.
    app.update(staged.plot, [](TelemetryPlot&, kui::Context<TelemetryPlot>& cx) { cx.notify(); });
    return finish_staged_page_change(staged.page, window, app);
}

UiCommitStep finish_staged_page_change(const kui::Entity<TelemetryPage>& page, kui::Window& window,
                                       kui::App& app) {
    auto root = root_of_window(window, app);
    // Looked up before the page is notified, so a window without a root view fails with the page
    // not yet told.
    if (!root)
        return UiCommitStep::failed(structural::page_configuration_unpublished_error());
    app.update(page, [](TelemetryPage&, kui::Context<TelemetryPage>& cx) { cx.notify(); });
    app.update(*root, [&](Root& view, kui::Context<Root>& cx) { view.layout_changed(window, cx); });
    // The function is passed, not its present value, so the revision can be read after the changes
    // above.
    return UiCommitStep::committed(true, workspace_revision_now);
}

}  // namespace kelvanor::desk::root
