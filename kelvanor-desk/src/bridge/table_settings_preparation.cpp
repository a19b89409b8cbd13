#include "kelvanor-desk/bridge/table_settings_preparation.hpp"

#include <algorithm>

#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-desk/bridge/object_settings.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "kelvanor-desk/root/root_view.hpp"
#include "kelvanor-desk/root/widget_channel_trace.hpp"
#include "kelvanor-desk/telemetry/settings_target.hpp"
#include "kelvanor-desk/widgets/table/table_view.hpp"
#include "kelvanor-desk/widgets/widget_kinds.hpp"
#include "kelvanor-desk/widgets/widget_slot_traces.hpp"

namespace kelvanor::desk {

namespace {

using application::ApplicationError;
using application::ErrorCode;
using application::Json;
namespace wr = application::records::widgets;
using TableRecord = application::Record<wr::PersistedTableWidget>;

constexpr std::uint64_t settings_open_retry_ms = 250;

ApplicationError table_settings_open() {
    return ApplicationError::retry_later(
        ErrorCode::busy, "Close the table settings before applying assistant changes.",
        settings_open_retry_ms);
}

root::ConstructionLapScope construction_scope(wr::TableLapScope scope) {
    return scope == wr::TableLapScope::all ? root::ConstructionLapScope::all_loaded_outings
                                           : root::ConstructionLapScope::selected;
}

// A lap set that moved is the table's conflict; a refusal of the capture itself (too many laps,
// a live lap) reaches the assistant as it is.
ApplicationError as_table_error(ApplicationError error) {
    return error.code == ErrorCode::conflict ? table_context_changed_error() : std::move(error);
}

bool changes(const application::SettingsChange& change, std::string_view field) {
    return std::ranges::find(change.fields, field) != change.fields.end();
}

// A new scope is prepared with one trace per metric the table holds: columns of another count
// mean the table moved under the change.
bool rescoped_with_other_columns(const application::SettingsChange& change, const Json& saved) {
    if (!changes(change, "scope") || !changes(change, "columns"))
        return false;
    const Json& columns = change.after.at("columns");
    return change.after.at("scope") != saved.at("scope") && columns.is_array() &&
           columns.size() != saved.at("metrics").size();
}

bool settings_open_for(const application::Uuid& widget, const kui::App& app) {
    const auto* open = app.try_global<OpenSettings>();
    return open != nullptr && open->view && *open->view == widget.bytes;
}

// The widget of that id on a page of the window's root view.
std::optional<kui::Entity<TelemetryWidget>> find_widget(const application::Uuid& id,
                                                        kui::Window& window, const kui::App& app) {
    const auto root = root::root_of_window(window, app);
    if (!root)
        return std::nullopt;
    for (const root::PageEntry& entry : root->read(app).pages()) {
        const auto page = entry.view.downcast<TelemetryPage>();
        if (const auto found = page ? page->read(app).find_widget_by_id(id, app) : std::nullopt)
            return found->widget;
    }
    return std::nullopt;
}

}  // namespace

ApplicationError table_context_changed_error() {
    return ApplicationError::make(ErrorCode::conflict,
                                  "The table or its analysis context changed during preparation.");
}

struct TableSettingsJob::Target {
    kui::Entity<TelemetryWidget> widget;
    wr::PersistedTableWidget current;
    wr::PersistedTableWidget changed;
    bool scope_changes() const { return changed.scope != current.scope; }
};

TableSettingsJob::TableSettingsJob(std::shared_ptr<const application::SettingsChange> change)
    : change_(std::move(change)) {}

// The table on a page of the root view, as the change read it, with the change written into its
// saved form through the table's own checks. The workspace's revision is the commit's to check,
// after these: a table gone or changed is told as such, not as some other edit.
std::expected<TableSettingsJob::Target, ApplicationError> TableSettingsJob::resolve(
    kui::Window& window, kui::App& app) const {
    if (!root::root_of_window(window, app))
        return std::unexpected(table_context_changed_error());
    const auto widget = find_widget(change_->target, window, app);
    const auto* table =
        widget ? std::get_if<wr::PersistedTableWidget>(&widget->read(app).saved.value) : nullptr;
    if (table == nullptr)
        return std::unexpected(table_context_changed_error());
    if (settings_open_for(change_->target, app))
        return std::unexpected(table_settings_open());
    Json saved = application::write_value<TableRecord>(*table);
    if (rescoped_with_other_columns(*change_, saved))
        return std::unexpected(table_context_changed_error());
    auto written = object_with_settings_change(table_settings_feature, saved, *change_, app);
    if (!written)
        return std::unexpected(std::move(written.error()));
    auto changed = application::read_value<TableRecord>(std::move(*written));
    if (!changed)
        return std::unexpected(table_context_changed_error());
    return Target{.widget = *widget, .current = *table, .changed = std::move(*changed)};
}

// The laps of the new scope: captured at the first step, the same ones at every later one.
std::expected<void, ApplicationError> TableSettingsJob::check_laps(const Target& target,
                                                                   kui::App& app) {
    auto laps = root::capture_or_verify_channel_construction_inputs(
        inputs_, app, construction_scope(target.changed.scope));
    if (!laps)
        return std::unexpected(as_table_error(std::move(laps.error())));
    return {};
}

// One piece of work for the new scope: the next metric's trace, or one lap of it. True once
// every metric with a channel has its trace with every lap.
std::expected<bool, ApplicationError> TableSettingsJob::step(const Target& target, kui::App& app) {
    const auto& metrics = target.changed.metrics;
    if (metrics_.empty())
        metrics_.resize(metrics.size());
    if (metrics_.size() != metrics.size())
        return std::unexpected(table_context_changed_error());
    if (auto laps = check_laps(target, app); !laps)
        return std::unexpected(std::move(laps.error()));
    while (next_metric_ < metrics.size() && !metrics[next_metric_].channel.channel)
        ++next_metric_;
    if (next_metric_ == metrics.size())
        return true;
    const auto scope = construction_scope(target.changed.scope);
    const auto& channel = metrics[next_metric_].channel;
    const WidgetKindDescriptor* kind = find_widget_kind(widget_kinds(), "table");
    const std::uint8_t settings_sync = kind ? kind->slots.settings_sync : 0;
    root::TraceReplacement& replacement = metrics_[next_metric_];
    replacement.inputs = inputs_;
    // The table's metrics keep their display units whatever laps the new scope holds.
    auto unchecked = channel;
    unchecked.display_unit_override.reset();
    auto done = replacement.step(
        unchecked, scope,
        [&](const root::ChannelConstructionInputs& inputs, kui::App& a) {
            auto environment = widgets::slot_trace_environment(target.widget.read(a), a);
            traces::ChannelTrace trace = root::build_widget_channel_trace(
                inputs, channel, settings_sync, scope, *environment, a);
            trace.set_collect_statistics(true);
            return root::BuiltTrace{.environment = std::move(environment),
                                    .trace = std::move(trace)};
        },
        app);
    if (!done)
        return std::unexpected(as_table_error(std::move(done.error())));
    if (*done)
        ++next_metric_;
    return false;
}

UiPreparation::Advance TableSettingsJob::advance(kui::Window& window, kui::App& app) {
    auto target = resolve(window, app);
    if (!target)
        return {.final = UiCommitStep::failed(std::move(target.error()))};
    if (!target->scope_changes())
        return {.ready = true};
    auto done = step(*target, app);
    if (!done)
        return {.final = UiCommitStep::failed(std::move(done.error()))};
    return {.ready = *done};
}

UiCommitStep TableSettingsJob::commit(const application::UiCommitRequest& request,
                                      kui::Window& window, kui::App& app) {
    auto target = resolve(window, app);
    if (!target)
        return UiCommitStep::failed(std::move(target.error()));
    const bool swap = target->scope_changes();
    if (swap) {
        if (auto laps = check_laps(*target, app); !laps)
            return UiCommitStep::failed(std::move(laps.error()));
        if (metrics_.size() != target->changed.metrics.size() || next_metric_ < metrics_.size())
            return UiCommitStep::failed(table_context_changed_error());
    }
    UiCommitStep committed = commit_object_settings(request, window, app);
    if (swap && committed.kind == UiCommitStep::Kind::committed)
        install(*target, window, app);
    return committed;
}

// The table's view, which took the saved form of the new scope with the commit, takes the
// prepared traces; whatever they displaced waits for release.
void TableSettingsJob::install(const Target& target, kui::Window& window, kui::App& app) {
    const auto widget = find_widget(change_->target, window, app);
    const auto& content = widget ? widget->read(app).content : std::nullopt;
    const auto view = content ? content->downcast<widgets::TableView>() : std::nullopt;
    if (!view)
        return;
    std::vector<std::optional<traces::ChannelTrace>> prepared(metrics_.size());
    for (std::size_t i = 0; i < metrics_.size(); ++i) {
        prepared[i] = std::move(metrics_[i].replacement);
        metrics_[i].replacement.reset();
    }
    std::vector<std::optional<traces::ChannelTrace>> displaced;
    app.update(*view, [&](widgets::TableView& v, kui::Context<widgets::TableView>& cx) {
        displaced = v.install_scope_traces(target.changed, std::move(prepared), cx);
    });
    for (std::size_t i = 0; i < displaced.size() && i < metrics_.size(); ++i)
        if (displaced[i])
            metrics_[i].retire(std::move(*displaced[i]));
}

// Until the first metric's trace is staged the steps check the change; from then on each is
// filed under the lap count of the newest staged trace.
std::optional<UiPreparation::StepProgress> TableSettingsJob::step_progress() const {
    for (auto metric = metrics_.rbegin(); metric != metrics_.rend(); ++metric)
        if (metric->replacement)
            return StepProgress{.phase = application::UiStepPhase::channel_lap,
                                .counter = metric->progress().laps_prepared};
    return StepProgress{.phase = application::UiStepPhase::validation};
}

bool TableSettingsJob::has_steps() const {
    for (const root::TraceReplacement& metric : metrics_)
        if (metric.has_retirement_work())
            return true;
    return false;
}

void TableSettingsJob::run_step(kui::App&) {
    for (root::TraceReplacement& metric : metrics_) {
        if (metric.has_retirement_work()) {
            metric.retire_step();
            return;
        }
    }
}

std::expected<std::unique_ptr<UiPreparation>, ApplicationError> prepare_table_settings_change(
    const application::UiCommitRequest& request) {
    auto change =
        request.prepared ? request.prepared->attached.as<application::SettingsChange>() : nullptr;
    if (!change)
        return std::unexpected(table_context_changed_error());
    return std::make_unique<TableSettingsJob>(std::move(change));
}

}  // namespace kelvanor::desk
