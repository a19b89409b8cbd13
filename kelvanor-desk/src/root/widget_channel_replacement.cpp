#include "kelvanor-desk/root/widget_channel_replacement.hpp"

#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-desk/page/page_gate_marking.hpp"
#include "kelvanor-desk/page/structural/page_model_edits.hpp"
#include "kelvanor-desk/page/widget_targets.hpp"
#include "kelvanor-desk/root/script_library_identity.hpp"
#include "kelvanor-desk/root/staged_plot.hpp"
#include "kelvanor-desk/root/widget_channel_trace.hpp"
#include "kelvanor-desk/telemetry/settings_target.hpp"
#include "kelvanor-desk/widgets/widget_kinds.hpp"
#include "kelvanor-desk/widgets/widget_restore.hpp"
#include "kelvanor-desk/widgets/widget_slot_traces.hpp"

namespace kelvanor::desk::root {
namespace {

using application::ApplicationError;
using application::Json;
namespace saved_docs = application::records::workspace_document;
namespace saved_plot = application::records::plot;
using WidgetRecord = application::AdjacentEnum<saved_docs::PersistedTelemetryWidget>;

// A widget that draws every lap (a stint, a table of every loaded outing) has all of them
// prepared; every other widget the selected laps.
ConstructionLapScope lap_scope_of(const saved_docs::PersistedTelemetryWidget& widget) {
    return widget_lap_scope(widget) == WidgetLapScope::all
               ? ConstructionLapScope::all_loaded_outings
               : ConstructionLapScope::selected;
}

// The widget's slot still holds what the change replaces; gives the widget's saved form with the
// slot's new configuration. A slot the widget no longer has is the slot's own refusal.
std::expected<saved_docs::PersistedTelemetryWidget, ApplicationError> changed_widget(
    const saved_docs::PersistedTelemetryWidget& current,
    const structural::WidgetChannelEdit& change, const WidgetChannelSlots& slots) {
    Json entry = application::write_value<WidgetRecord>(current);
    if (entry.value("type", Json()) != change.kind)
        return std::unexpected(structural::page_configuration_changed_error());
    if (auto checked = check_slot_widget_settings(slots, entry["widget"]); !checked)
        return std::unexpected(std::move(checked.error()));
    auto held = read_slot_channel(slots, entry["widget"], change.slot);
    if (!held)
        return std::unexpected(std::move(held.error()));
    if (*held != change.previous)
        return std::unexpected(structural::page_configuration_changed_error());
    auto settings = write_slot_channel(slots, entry["widget"], change.slot, change.next);
    if (!settings)
        return std::unexpected(std::move(settings.error()));
    entry["widget"] = std::move(*settings);
    auto changed = application::read_value<WidgetRecord>(std::move(entry));
    if (!changed)
        return std::unexpected(structural::page_configuration_changed_error());
    return std::move(*changed);
}

// The widget's view still draws, at the slot, the channel the change read (by its identity).
std::expected<void, ApplicationError> held_slot_channel(const kui::Entity<TelemetryWidget>& widget,
                                                        const structural::WidgetChannelEdit& change,
                                                        const kui::App& app) {
    const Json id_text = change.previous.is_object() ? change.previous.value("id", Json()) : Json();
    const auto id = id_text.is_string() ? application::parse_uuid(id_text.get<std::string>())
                                        : std::unexpected(std::string());
    if (!id)
        return std::unexpected(structural::page_configuration_changed_error());
    return widgets::check_slot_channel(widget, change.slot, *id, app);
}

// The trace of the slot's new configuration, built with what the widget's view reads, so that
// the commit can install it there.
BuiltTrace widget_slot_trace(const saved_plot::PersistedTelemetryPlotChannel& next,
                             const WidgetChannelSlots& slots, ConstructionLapScope scope,
                             const TelemetryWidget& widget, const ChannelConstructionInputs& inputs,
                             kui::App& app) {
    auto environment = widgets::slot_trace_environment(widget, app);
    traces::ChannelTrace trace =
        build_widget_channel_trace(inputs, next, slots.settings_sync, scope, *environment, app);
    // Set before its first lap is computed: a lap computed without is computed again.
    trace.set_collect_statistics(widgets::slot_trace_collects_statistics(widget));
    return {.environment = std::move(environment), .trace = std::move(trace)};
}

// The widget's settings are open for editing: what it shows belongs to the editor until they close.
bool open_for_editing(const application::Uuid& widget, const kui::App& app) {
    const auto* open = app.try_global<OpenSettings>();
    return open != nullptr && open->view && *open->view == widget.bytes;
}

// The widget the change names as the workspace shows it now: registered under its identity and
// listed by its row on a page the root view lists. A widget removed from its row, or whose row or
// page went, has none.
std::optional<kui::Entity<TelemetryWidget>> live_widget(const application::Uuid& widget,
                                                        const kui::App& app) {
    for (auto kind = static_cast<std::uint8_t>(WidgetKind::Events);
         kind <= static_cast<std::uint8_t>(WidgetKind::Stint); ++kind)
        if (auto live = resolve_live_widget_target(static_cast<WidgetKind>(kind), widget, app))
            return live;
    return std::nullopt;
}

}  // namespace

WidgetChannelReplacement::WidgetChannelReplacement(
    std::shared_ptr<const structural::WidgetChannelEdit> change, std::uint64_t revision,
    saved_plot::PersistedTelemetryPlotChannel next, WidgetChannelSlots slots)
    : change_(std::move(change)), revision_(revision), next_(std::move(next)), slots_(slots) {}

// The checks of every step and of the commit: the script library the change was bound against
// and the page as the change read it (revision, identity, nothing open for editing) first, then
// the widget itself (still shown, its settings not open, its slot still drawing the channel the
// change read).
std::expected<WidgetChannelReplacement::Target, ApplicationError> WidgetChannelReplacement::resolve(
    kui::Window& window, kui::App& app) const {
    const auto gone = [] {
        return ApplicationError::make(application::ErrorCode::invalid_arguments,
                                      "Widget no longer exists.");
    };
    if (!kept_script_library_current(change_->library, app))
        return std::unexpected(structural::page_configuration_changed_error());
    auto page = resolve_staged_page(revision_, change_->before.model, window, app);
    if (!page)
        return std::unexpected(std::move(page.error()));
    const auto live = live_widget(change_->target, app);
    if (!live)
        return std::unexpected(gone());
    if (open_for_editing(change_->target, app))
        return std::unexpected(ApplicationError::make(
            application::ErrorCode::conflict, "The widget is detached or open for editing."));
    if (auto held = held_slot_channel(*live, *change_, app); !held)
        return std::unexpected(std::move(held.error()));
    const auto found = page->read(app).find_widget_by_id(change_->target, app);
    if (!found)
        return std::unexpected(gone());
    const saved_docs::PersistedTelemetryWidget& current = found->widget.read(app).saved;
    auto changed = changed_widget(current, *change_, slots_);
    if (!changed)
        return std::unexpected(std::move(changed.error()));
    return Target{.page = *page,
                  .widget = found->widget,
                  .changed = std::move(*changed),
                  .scope = lap_scope_of(current)};
}

UiPreparation::Advance WidgetChannelReplacement::advance(kui::Window& window, kui::App& app) {
    auto target = resolve(window, app);
    if (!target)
        return {.final = UiCommitStep::failed(std::move(target.error()))};
    auto done = step(*target, app);
    if (!done)
        return {.final = UiCommitStep::failed(std::move(done.error()))};
    return {.ready = *done};
}

std::expected<bool, ApplicationError> WidgetChannelReplacement::step(const Target& target,
                                                                     kui::App& app) {
    return steps_.step(
        next_, target.scope,
        [&](const ChannelConstructionInputs& inputs, kui::App& a) {
            return widget_slot_trace(next_, slots_, target.scope, target.widget.read(a), inputs, a);
        },
        app);
}

UiCommitStep WidgetChannelReplacement::commit(const application::UiCommitRequest&,
                                              kui::Window& window, kui::App& app) {
    auto target = resolve(window, app);
    if (!target)
        return UiCommitStep::failed(std::move(target.error()));
    if (auto inputs =
            capture_or_verify_channel_construction_inputs(steps_.inputs, app, target->scope);
        !inputs)
        return UiCommitStep::failed(std::move(inputs.error()));
    if (!steps_.replacement)
        return UiCommitStep::failed(structural::page_configuration_unpublished_error());
    traces::ChannelTrace prepared = std::move(*steps_.replacement);
    steps_.replacement.reset();
    if (auto slot = widgets::check_slot_replaceable(target->widget, change_->slot, app); !slot) {
        steps_.retire(std::move(prepared));  // the widget stays as it was
        return UiCommitStep::failed(std::move(slot.error()));
    }
    steps_.retire(widgets::install_slot_trace(target->widget, std::move(target->changed),
                                              change_->slot, std::move(prepared), app));
    // The assistant reads what the widget shows next: its page keeps loading for a while.
    keep_page_live_and_refresh(app, target->page.id());
    return finish_staged_page_change(target->page, window, app);
}

std::expected<std::unique_ptr<UiPreparation>, ApplicationError> begin_widget_channel_replacement(
    const application::UiCommitRequest& request) {
    auto change =
        request.prepared ? request.prepared->attached.as<structural::WidgetChannelEdit>() : nullptr;
    if (!change)
        return std::unexpected(structural::page_configuration_unpublished_error());
    auto next =
        application::read_value<application::Record<saved_plot::PersistedTelemetryPlotChannel>>(
            Json(change->next));
    const auto& kinds = widget_kinds();
    const WidgetKindDescriptor* kind = find_widget_kind(kinds, change->kind);
    if (!next || kind == nullptr)
        return std::unexpected(structural::page_configuration_changed_error());
    return std::make_unique<WidgetChannelReplacement>(std::move(change), request.expected_revision,
                                                      std::move(*next), kind->slots);
}

}  // namespace kelvanor::desk::root
