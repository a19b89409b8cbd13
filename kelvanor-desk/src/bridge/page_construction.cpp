#include "kelvanor-desk/bridge/page_construction.hpp"

#include <algorithm>

#include "bridge/commit_phase_timer.hpp"
#include "bridge/page_list_edits.hpp"
#include "bridge/page_lookup.hpp"
#include "kelvanor-desk-model/state/script_settings_store.hpp"
#include "kelvanor-desk/bridge/workspace_areas.hpp"
#include "kelvanor-desk/page/page_gate.hpp"
#include "kelvanor-desk/page/structural/page_model_edits.hpp"
#include "kelvanor-desk/page/structural/widget_commands.hpp"
#include "kelvanor-desk/root/root_view.hpp"
#include "kelvanor-desk/root/script_library_identity.hpp"

namespace kelvanor::desk {
namespace {

using application::ApplicationError;
using application::records::pages::PersistedTelemetryPage;

std::vector<saved::PersistedTelemetryRow> planned_rows(const PersistedTelemetryPage& page) {
    std::vector<saved::PersistedTelemetryRow> rows = page.rows;
    if (rows.empty()) {
        for (const auto& plot : page.plots)
            rows.push_back(saved::PersistedTelemetryRow{plot});
    }
    rows.insert(rows.end(), page.column.rows.begin(), page.column.rows.end());
    return rows;
}

// The page without any row: what the rows are built into.
PersistedTelemetryPage page_shell(PersistedTelemetryPage page) {
    page.rows.clear();
    page.plots.clear();
    page.column.rows.clear();
    return page;
}

const application::Json* record_of(const root::LayoutRecord& layout,
                                   const application::Uuid& page) {
    for (const application::Json& record : layout.pages) {
        if (record_id(record) == page)
            return &record;
    }
    return nullptr;
}

// A page whose record the change leaves as it is keeps its views (the page list reuses it), so
// the page built for it is given up without ever taking its rows.
bool kept_as_it_is(const root::LayoutRecord& current, const root::LayoutRecord& next,
                   const application::Uuid& page) {
    const application::Json* before = record_of(current, page);
    const application::Json* after = record_of(next, page);
    return before && after && *before == *after;
}

// The built page is a new view, so the item the page showed expanded is found again by its
// identity.
void show_expanded(TelemetryPage& page, const std::optional<application::Uuid>& item,
                   const kui::App& app) {
    page.selected_item.reset();
    if (!item)
        return;
    if (auto view = page.locate_item(ItemTarget{*item}, app); view && *view)
        page.selected_item = **view;
}

bool shows_page(const root::Root& root, kui::EntityId page) {
    return root.has_active_page() && root.pages()[root.active_page()].view.entity_id() == page;
}

std::optional<application::Uuid> expanded_of(const application::Json& view) {
    const auto found = view.is_object() ? view.find("expanded") : view.end();
    auto expanded =
        structural::decode_optional_uuid(found != view.end() ? *found : application::Json());
    return expanded ? *expanded : std::nullopt;
}

}  // namespace

PageConstruction::PageConstruction(PageConstructionPlan plan, std::uint64_t revision)
    : plan_(std::move(plan)), revision_(revision) {
    if (plan_.record && !plan_.in_place)
        planned_ = planned_rows(*plan_.record);
    complete_ = !plan_.record.has_value() || (plan_.in_place && !plan_.inserted_widget);
}

// The page configuration is still the one the edit was staged at, and the context the traces
// are built for has not moved since the first step.
std::expected<void, ApplicationError> PageConstruction::check_context(kui::Window& window,
                                                                      kui::App& app) {
    auto root = root::root_of_window(window, app);
    if (!root)
        return std::unexpected(structural::page_configuration_unpublished_error());
    root_ = root->downgrade();
    // Before the first step the edit is only as old as the revision the assistant read, so a
    // newer workspace is a plain revision conflict; later the page configuration changed under
    // an edit already under way.
    const std::uint64_t now = workspace_revision_now(app);
    if (!staged_checked_ && now != revision_)
        return std::unexpected(ApplicationError::revision_conflict(revision_, now));
    if (now != revision_ || ContextFingerprint::changed(fingerprint_, app) ||
        !root::kept_script_library_current(plan_.library, app))
        return std::unexpected(structural::page_configuration_changed_error());
    if (fingerprint_.unit_system == ContextFingerprint{}.unit_system)
        fingerprint_ = ContextFingerprint::capture(app);
    staged_checked_ = true;
    return {};
}

UiPreparation::Advance PageConstruction::advance(kui::Window& window, kui::App& app) {
    if (auto checked = check_context(window, app); !checked)
        return {.final = UiCommitStep::failed(std::move(checked.error()))};
    auto done = step(app);
    if (!done)
        return {.final = UiCommitStep::failed(std::move(done.error()))};
    return {.ready = *done};
}

// One unit of work: the page shell, one piece of a plot row or of a widget row.
std::expected<bool, ApplicationError> PageConstruction::step(kui::App& app) {
    if (complete_ || !plan_.changes) {
        complete_ = true;
        return true;
    }
    if (plan_.in_place)
        return build_inserted_widget(app);
    if (!shell_) {
        shell_ = TelemetryPage::from_persisted(page_shell(*plan_.record), app);
        return false;
    }
    if (rows_.size() >= planned_.size()) {
        complete_ = true;
        return true;
    }
    // Traces made for the rows take the new page's gate, as when the page is built at once.
    PageGateScope gate(shell_->id(), shell_->downgrade());
    const saved::PersistedTelemetryRow& row = planned_[rows_.size()];
    if (const auto* plot = std::get_if<saved::PersistedTelemetryPlot>(&row.value)) {
        build_plot_row(*plot, app);
        return false;
    }
    auto built = build_widget_row(std::get<saved::PersistedTelemetryWidgetRow>(row.value), app);
    if (!built)
        return std::unexpected(std::move(built.error()));
    return false;
}

void PageConstruction::build_plot_row(const saved::PersistedTelemetryPlot& plot, kui::App& app) {
    if (!plot_) {
        plot_.emplace(plot);
        return;
    }
    if (!plot_->step(app))
        return;
    rows_.push_back(PageRow{.kind = RowKind::Plot,
                            .id = plot.id,
                            .height = plot.height,
                            .plot = plot_row_of(*plot_->take_plot()),
                            .widgets = std::nullopt});
    plot_.reset();
}

std::expected<void, ApplicationError> PageConstruction::build_widget_row(
    const saved::PersistedTelemetryWidgetRow& row, kui::App& app) {
    if (!widget_row_) {
        widget_row_ = app.new_entity_with(TelemetryWidgetRow{});
        return {};
    }
    if (widgets_.size() < row.widgets.size())
        return build_widget(row.widgets[widgets_.size()], app);
    app.update(*widget_row_, [&](TelemetryWidgetRow& built, kui::Context<TelemetryWidgetRow>& cx) {
        built.widgets = std::move(widgets_);
        built.attach_widgets(cx);
    });
    widgets_.clear();
    rows_.push_back(PageRow{.kind = RowKind::Widgets,
                            .id = row.id,
                            .height = row.height,
                            .plot = {},
                            .widgets = std::move(widget_row_)});
    widget_row_.reset();
    return {};
}

// A widget the page already had is made in one step; the inserted one takes a step per trace
// and per lap.
std::expected<void, ApplicationError> PageConstruction::build_widget(
    const saved::PersistedTelemetryWidget& widget, kui::App& app) {
    const auto id = std::visit([](const auto& w) { return w.id; }, widget.value);
    const bool inserted = plan_.inserted_widget && id == *plan_.inserted_widget;
    if (!inserted) {
        TelemetryWidget built{widget};
        drop_imagery_without_map_service(built.saved, app);
        widgets_.push_back(app.new_entity_with(std::move(built)));
        return {};
    }
    // The widget as its row places it, with the width the insertion gave it.
    if (!inserted_)
        inserted_.emplace(structural::plan_widget_construction(widget), plan_.library, root_);
    auto done = inserted_->step(app);
    if (!done)
        return std::unexpected(std::move(done.error()));
    if (*done) {
        if (auto finished = inserted_->take_finished())
            widgets_.push_back(std::move(*finished));
    }
    return {};
}

std::optional<kui::Entity<TelemetryPage>> PageConstruction::live_page(kui::App& app) const {
    const auto root = root_.upgrade();
    if (!root)
        return std::nullopt;
    return find_telemetry_page(root->read(app), plan_.page);
}

// The inserted widget alone, built for the live page: its traces take that page's gate.
std::expected<bool, ApplicationError> PageConstruction::build_inserted_widget(kui::App& app) {
    const saved::PersistedTelemetryWidget* widget = nullptr;
    for (const auto* list : {&plan_.record->rows, &plan_.record->column.rows})
        for (const auto& row : *list)
            if (const auto* widgets = std::get_if<saved::PersistedTelemetryWidgetRow>(&row.value))
                for (const auto& candidate : widgets->widgets)
                    if (std::visit([](const auto& w) { return w.id; }, candidate.value) ==
                        *plan_.inserted_widget)
                        widget = &candidate;
    const auto page = live_page(app);
    if (!widget || !page)
        return std::unexpected(structural::page_configuration_changed_error());
    PageGateScope gate(page->id(), page->downgrade());
    if (auto built = build_widget(*widget, app); !built)
        return std::unexpected(std::move(built.error()));
    complete_ = !widgets_.empty();
    return complete_;
}

std::vector<PageRow> PageConstruction::take_built_widget(kui::App& app) {
    std::vector<PageRow> prepared;
    if (widgets_.empty())
        return prepared;
    auto row = app.new_entity_with(TelemetryWidgetRow{});
    app.update(row, [&](TelemetryWidgetRow& built, kui::Context<TelemetryWidgetRow>&) {
        built.widgets = std::exchange(widgets_, {});
    });
    // The row is only the widget's carrier: no saved row has its fresh identity.
    prepared.push_back(PageRow{.kind = RowKind::Widgets,
                               .id = application::Uuid::random_v4(),
                               .height = 0.0F,
                               .plot = {},
                               .widgets = row});
    return prepared;
}

UiCommitStep PageConstruction::commit(const application::UiCommitRequest&, kui::Window& window,
                                      kui::App& app) {
    using Phase = application::UiStepPhase;
    CommitPhaseTimer timer(app);
    // The checks before the root view's: the page configuration and the context the edit was
    // staged at, the root view, and the prepared widgets having settled.
    if (auto checked = check_context(window, app); !checked)
        return UiCommitStep::failed(std::move(checked.error()));
    // A change that changes nothing answers the revision as it stands: nothing saved, no undo.
    if (!plan_.changes)
        return UiCommitStep::committed(false, workspace_revision_now);
    if (!complete_)
        return UiCommitStep::failed(structural::page_configuration_unpublished_error());
    if (inserted_) {
        if (auto checked = inserted_->check(app); !checked)
            return UiCommitStep::failed(std::move(checked.error()));
    }
    // The root view's own checks and the change: taken or refused, the commit is timed whole.
    timer.record_whole_at_end(Phase::commit_activation);
    auto root = root::root_of_window(window, app);
    // A page the user is editing is not changed under them.
    if (auto edited = find_telemetry_page(root->read(app), plan_.page);
        edited && edited->read(app).is_busy(app))
        return UiCommitStep::failed(structural::page_configuration_changed_error());
    const root::LayoutRecord current = root->read(app).record_layout(app);
    auto next = plan_.next_layout(current);
    if (!next)
        return UiCommitStep::failed(structural::page_configuration_changed_error());
    if (plan_.timed)
        timer.record(Phase::commit_validation);
    std::map<application::Uuid, kui::AnyView> prepared;
    std::optional<kui::EntityId> newly_expanded_on;
    if (plan_.in_place) {
        const auto page = live_page(app);
        if (!page)
            return UiCommitStep::failed(structural::page_configuration_unpublished_error());
        std::vector<PageRow> built = take_built_widget(app);
        // The page list then finds the page's record as the change leaves it, and keeps it.
        app.update(*page, [&](TelemetryPage& view, kui::Context<TelemetryPage>& cx) {
            view.apply_persisted_page(*plan_.record, cx, std::move(built));
            const std::optional<kui::EntityId> kept = view.selected_item;
            show_expanded(view, plan_.expanded, app);
            if (view.selected_item && view.selected_item != kept)
                newly_expanded_on = page->id();
        });
    } else if (shell_ && !kept_as_it_is(current, *next, plan_.page)) {
        // The rows join the page as built: each is found again by its identity.
        app.update(*shell_, [&](TelemetryPage& page, kui::Context<TelemetryPage>& cx) {
            page.apply_persisted_page(*plan_.record, cx, std::move(rows_));
            show_expanded(page, plan_.expanded, app);
        });
        prepared.emplace(plan_.page, kui::to_any_view(*shell_));
    }
    shell_.reset();
    rows_.clear();
    if (plan_.timed)
        timer.record(Phase::commit_structure);
    // The page list takes the page's new records, then publishes them and schedules the save:
    // each of the two is timed on its own.
    app.update(*root, [&](root::Root& view, kui::Context<root::Root>& cx) {
        view.replace_recorded_pages(*next, window, cx, prepared);
        if (plan_.timed)
            timer.record(Phase::commit_publication);
        (void)view.layout_changed(window, cx);
        if (plan_.timed)
            timer.record(Phase::commit_persistence);
    });
    // A view the commit expanded on the page shown takes the keyboard, so that its keys reach it.
    if (newly_expanded_on && shows_page(root->read(app), *newly_expanded_on))
        root->read(app).focus_active_page(window, app);
    return UiCommitStep::committed(true, workspace_revision_now);
}

// A widget built into its row: its row first, then the checks before its first trace, then each
// lap its traces load, counted as built widgets × 256 + laps loaded, then the widget.
UiPreparation::StepProgress PageConstruction::widget_progress() const {
    using Phase = application::UiStepPhase;
    if (!inserted_)
        return {.phase = Phase::widget_row, .counter = 0};
    if (inserted_->awaits_first_trace())
        return {.phase = Phase::validation, .counter = 0};
    const auto built = static_cast<std::uint32_t>(widgets_.size());
    if (const auto loading = inserted_->lap_loading(); loading && loading->loaded < loading->count)
        return {.phase = Phase::channel_lap,
                .counter = static_cast<std::uint16_t>(built * 256U +
                                                      static_cast<std::uint32_t>(loading->loaded))};
    return {.phase = Phase::widget, .counter = static_cast<std::uint16_t>(built)};
}

std::optional<UiPreparation::StepProgress> PageConstruction::step_progress() const {
    using Phase = application::UiStepPhase;
    if (plan_.in_place && !complete_)
        return widget_progress();
    const ConstructionProgress now = progress();
    const auto counter = static_cast<std::uint16_t>(std::min<std::size_t>(now.rows_built, 0xffff));
    switch (now.phase) {
        case ConstructionPhase::page_shell:
            return StepProgress{.phase = Phase::page_header, .counter = 0};
        case ConstructionPhase::plot_row:
            return StepProgress{.phase = Phase::plot, .counter = counter};
        case ConstructionPhase::widget_row:
            return StepProgress{.phase = Phase::widget_row, .counter = counter};
        case ConstructionPhase::complete:
            break;
    }
    return StepProgress{.phase = Phase::page_finalize, .counter = counter};
}

ConstructionProgress PageConstruction::progress() const {
    ConstructionProgress progress{.rows_built = rows_.size(), .rows_planned = planned_.size()};
    if (complete_)
        progress.phase = ConstructionPhase::complete;
    else if (plan_.in_place)
        progress.phase = ConstructionPhase::widget_row;
    else if (!shell_)
        progress.phase = ConstructionPhase::page_shell;
    else if (rows_.size() < planned_.size() &&
             std::holds_alternative<saved::PersistedTelemetryPlot>(planned_[rows_.size()].value))
        progress.phase = ConstructionPhase::plot_row;
    else
        progress.phase = ConstructionPhase::widget_row;
    return progress;
}

bool PageConstruction::holds_items() const {
    return shell_ || plot_ || (inserted_ && inserted_->holds_items()) || widget_row_ ||
           !widgets_.empty() || !rows_.empty();
}

std::uint16_t PageConstruction::retirement_location() const {
    const bool building = inserted_ && inserted_->holds_items();
    if (plan_.in_place) {
        if (building || plot_ || !widgets_.empty())
            return 101;
        return widget_row_ ? 102 : 103;
    }
    if (building)
        return 201;
    if (plot_)
        return 202;
    if (!widgets_.empty())
        return 203;
    if (widget_row_)
        return 204;
    return rows_.empty() ? 206 : 205;
}

void PageConstruction::run_step(kui::App& app) {
    (void)discard_one();
    // The page given up leaves no script settings behind.
    if (!holds_items())
        forget_released_page_settings(app);
}

bool PageConstruction::discard_one() {
    // The inserted widget's traces are the newest items while it is being built.
    if (inserted_ && inserted_->holds_items()) {
        (void)inserted_->discard_one();
        return true;
    }
    if (plot_) {
        if (plot_->holds_parts())
            plot_->release_step();
        else
            plot_.reset();
        return true;
    }
    if (!widgets_.empty()) {
        widgets_.pop_back();
        return true;
    }
    if (widget_row_) {
        widget_row_.reset();
        return true;
    }
    if (!rows_.empty()) {
        rows_.pop_back();
        return true;
    }
    if (shell_) {
        shell_.reset();
        return true;
    }
    return false;
}

std::expected<std::unique_ptr<UiPreparation>, ApplicationError> begin_page_construction(
    const application::UiCommitRequest& request) {
    auto staged =
        request.prepared ? request.prepared->attached.as<structural::StagedPageEdit>() : nullptr;
    if (!staged)
        return std::unexpected(structural::page_configuration_unpublished_error());
    const structural::Edit* edit = &staged->edit;
    const auto page = record_id(edit->page);
    if (!page)
        return std::unexpected(structural::page_configuration_changed_error());
    PageConstructionPlan plan{.page = *page,
                              .record = std::nullopt,
                              .next_layout =
                                  [staged](const root::LayoutRecord& current) {
                                      return edited_layout(current, staged->edit);
                                  },
                              .library = staged->library};
    if (edit->insert || edit->replacement) {
        auto decoded = structural::decode_persisted_telemetry_page(edit->page);
        if (!decoded)
            return std::unexpected(structural::page_configuration_changed_error());
        plan.record = std::move(*decoded);
    }
    if (edit->replacement) {
        plan.expanded = expanded_of(edit->view);
        plan.changes = edit->page != edit->replacement->page ||
                       plan.expanded != expanded_of(edit->replacement->view);
    }
    return std::make_unique<PageConstruction>(std::move(plan), request.expected_revision);
}

std::expected<std::unique_ptr<UiPreparation>, ApplicationError> begin_widget_change_construction(
    const application::UiCommitRequest& request) {
    auto change =
        request.prepared ? request.prepared->attached.as<structural::WidgetChange>() : nullptr;
    if (!change || change->before.size() != 1 || change->after.size() != 1)
        return std::unexpected(structural::page_configuration_unpublished_error());
    const auto page = record_id(change->after.front().model);
    auto decoded = structural::decode_persisted_telemetry_page(change->after.front().model);
    if (!page || !decoded)
        return std::unexpected(structural::page_configuration_changed_error());
    PageConstructionPlan plan{.page = *page,
                              .record = std::move(*decoded),
                              .next_layout =
                                  [change](const root::LayoutRecord& current) {
                                      return moved_layout(current, change->before, change->after);
                                  },
                              .library = change->library,
                              .expanded = change->edit.after_expanded,
                              .timed = true,
                              .in_place = true};
    if (change->edit.insert)
        plan.inserted_widget = change->widget;
    return std::make_unique<PageConstruction>(std::move(plan), request.expected_revision);
}

}  // namespace kelvanor::desk
