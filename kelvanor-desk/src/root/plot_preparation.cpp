#include "kelvanor-desk/root/plot_preparation.hpp"

#include "bridge/commit_phase_timer.hpp"
#include "bridge/page_lookup.hpp"
#include "kelvanor-desk-model/state/workspace_changes.hpp"
#include "kelvanor-desk/bridge/workspace_areas.hpp"
#include "kelvanor-desk/page/structural/page_model_edits.hpp"
#include "kelvanor-desk/root/root_view.hpp"
#include "kelvanor-desk/root/script_library_identity.hpp"

namespace kelvanor::desk::root {
namespace {

// A plot whose library channels were resolved in a library the registry no longer holds would
// compute something else than what was asked.
ApplicationError script_library_changed() {
    return ApplicationError::make(application::ErrorCode::conflict,
                                  "The script library changed while preparing the plot. Inspect "
                                  "it and retry.");
}

// Undoing the removal of an expanded plot expands it again: the edit names the plot to expand
// when the page showed another item (or none) as the command saw it. The plot was inserted in this
// same commit, so it is found.
void expand_named_plot(TelemetryPage& view, const PlotEdit& edit, const kui::App& app) {
    if (!edit.after_expanded || edit.after_expanded == edit.before_expanded)
        return;
    if (auto item = view.locate_item(ItemTarget{*edit.after_expanded}, app); item && *item)
        view.selected_item = **item;
}

}  // namespace

PlotPreparation::PlotPreparation(std::shared_ptr<const PlotEdit> edit, std::uint64_t revision)
    : edit_(std::move(edit)), revision_(revision), build_(edit_->plot) {}

std::expected<kui::Entity<TelemetryPage>, ApplicationError> PlotPreparation::resolve(
    kui::Window& window, kui::App& app) const {
    if (!kept_script_library_current(edit_->library, app))
        return std::unexpected(script_library_changed());
    auto root = root_of_window(window, app);
    if (!root)
        return std::unexpected(structural::page_configuration_unpublished_error());
    if (const std::uint64_t actual = workspace_revision_now(app); actual != revision_)
        return std::unexpected(ApplicationError::revision_conflict(revision_, actual));
    auto page = find_telemetry_page(root->read(app), edit_->page);
    if (!page)
        return std::unexpected(structural::page_configuration_unpublished_error());
    // A page the user is editing is not changed under them.
    if (page->read(app).is_busy(app))
        return std::unexpected(structural::page_configuration_changed_error());
    if (auto stands = apply_plot_edit(page->read(app).to_persisted(app), *edit_); !stands)
        return std::unexpected(std::move(stands.error()));
    return *page;
}

UiPreparation::Advance PlotPreparation::advance(kui::Window& window, kui::App& app) {
    auto page = resolve(window, app);
    if (!page)
        return {.final = UiCommitStep::failed(std::move(page.error()))};
    auto done = step(app);
    if (!done)
        return {.final = UiCommitStep::failed(std::move(done.error()))};
    return {.ready = *done};
}

// One piece of work: a lap of the newest trace, a trace, an axis view or the plot view.
std::expected<bool, ApplicationError> PlotPreparation::step(kui::App& app) {
    if (!edit_->insert || build_.built())
        return true;
    if (auto inputs = capture_or_check_channel_construction_inputs(inputs_, app); !inputs)
        return std::unexpected(std::move(inputs.error()));
    return build_.step(app);
}

UiCommitStep PlotPreparation::commit(const application::UiCommitRequest&, kui::Window& window,
                                     kui::App& app) {
    using Phase = application::UiStepPhase;
    CommitPhaseTimer timer(app);
    // The checks before the root view's: the library the plot was resolved in, the context its
    // traces were built for, the plot itself and the root view.
    if (!kept_script_library_current(edit_->library, app))
        return UiCommitStep::failed(script_library_changed());
    if (auto inputs = verify_channel_construction_inputs(inputs_, app); !inputs)
        return UiCommitStep::failed(std::move(inputs.error()));
    if ((edit_->insert && !build_.built()) || !root_of_window(window, app))
        return UiCommitStep::failed(structural::page_configuration_unpublished_error());
    // The root view's own checks and the change: taken or refused, the commit is timed whole.
    timer.record_whole_at_end(Phase::commit_activation);
    auto page = resolve(window, app);
    if (!page)
        return UiCommitStep::failed(std::move(page.error()));
    auto after = apply_plot_edit(page->read(app).to_persisted(app), *edit_);
    if (!after)
        return UiCommitStep::failed(std::move(after.error()));
    timer.record(Phase::commit_validation);
    std::vector<PageRow> prepared;
    if (auto plot = build_.take_plot()) {
        // The row takes its share of the page after the insertion, which normalising an
        // overfull page may have made smaller than the plot's own height.
        prepared.push_back(PageRow{.kind = RowKind::Plot,
                                   .id = edit_->plot.id,
                                   .height = edit_->after_fractions.at(edit_->index),
                                   .plot = plot_row_of(*plot),
                                   .widgets = std::nullopt});
    }
    app.update(*page, [&](TelemetryPage& view, kui::Context<TelemetryPage>& cx) {
        released_ = view.apply_persisted_page(*after, cx, std::move(prepared));
        expand_named_plot(view, *edit_, app);
    });
    timer.record(Phase::commit_structure);
    // The page's new configuration is counted for publication under the workspace's new
    // revision, then the change becomes a step of the workspace history, saved soon; each is
    // timed on its own.
    (void)workspace_revision_now(app);
    timer.record(Phase::commit_publication);
    record_workspace_change(app);
    timer.record(Phase::commit_persistence);
    return UiCommitStep::committed(true, workspace_revision_now);
}

bool PlotPreparation::has_steps() const {
    return build_.holds_parts() || !released_.empty();
}

void PlotPreparation::run_step(kui::App& app) {
    if (build_.holds_parts()) {
        build_.release_step();
        return;
    }
    // A removed plot goes trace by trace, then axis by axis, so that no step drops it whole.
    if (!released_.empty()) {
        const auto& step = released_.back().plot.release_step;
        if (!step || step(app))
            released_.pop_back();
    }
}

std::expected<std::unique_ptr<UiPreparation>, ApplicationError> begin_plot_preparation(
    const application::UiCommitRequest& request) {
    auto edit = request.prepared ? request.prepared->attached.as<PlotEdit>() : nullptr;
    if (!edit)
        return std::unexpected(structural::page_configuration_unpublished_error());
    return std::make_unique<PlotPreparation>(std::move(edit), request.expected_revision);
}

}  // namespace kelvanor::desk::root
