/*
 * Turns a saved telemetry widget into a live one in small steps, so a caller can spread the work
 * over many calls. The plan settles which channels are drawn; step then makes the target widget,
 * builds one trace at a time, loads that trace lap by lap and finally hands the traces to the
 * view. Progress lives in target_, built_, lap_cursor_ and complete_, so a call resumes where the
 * last one stopped. The script library and root view are checked again on every step, and the laps
 * before any trace work.
 */
#include "kelvanor-desk/page/structural/widget_construction_steps.hpp"

#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/state/cursor.hpp"
#include "kelvanor-desk/page/structural/page_model_edits.hpp"
#include "kelvanor-desk/root/root_view.hpp"
#include "kelvanor-desk/root/script_library_identity.hpp"
#include "kelvanor-desk/root/widget_channel_trace.hpp"
#include "kelvanor-desk/widgets/scatter/scatter_view.hpp"
#include "kelvanor-desk/widgets/track_map/track_map_view.hpp"
#include "kelvanor-desk/widgets/widget_kinds.hpp"
#include "kelvanor-desk/widgets/widget_restore.hpp"

namespace kelvanor::desk::structural {
namespace {

using application::ApplicationError;
namespace saved_docs = application::records::workspace_document;
namespace saved_plot = application::records::plot;

bool bound(const saved_plot::PersistedTelemetryPlotChannel* channel) {
    return channel != nullptr && channel->channel.has_value();
}

// The Y channel a scatter draws: its first Y axis's, or the single one it was saved with.
const saved_plot::PersistedTelemetryPlotChannel* scatter_y_channel(
    const application::records::widgets::SavedScatterWidget& scatter) {
    // Once there is a Y axis, y_channel is ignored: if the first axis is unbound, no Y is drawn.
    // The pointer aims into scatter and must not outlive it.
    if (!scatter.y_axes.empty())
        return &scatter.y_axes.front().channel;
    return scatter.y_channel ? &*scatter.y_channel : nullptr;
}

// Unbound channels are left out, so the slot, not the position, tells a channel's role. A scatter
// with only Y bound gives one entry with slot 1; finish then finds nothing for slot 0 and still
// passes Y in its own place.
std::vector<PlannedChannel> drawn_channels(const saved_docs::PersistedTelemetryWidget& widget) {
    std::vector<PlannedChannel> channels;
    if (const auto* scatter =
            std::get_if<application::records::widgets::SavedScatterWidget>(&widget.value)) {
        if (const auto* x = scatter->x_channel ? &*scatter->x_channel : nullptr; bound(x))
            channels.push_back({.slot = 0, .channel = *x});
        if (const auto* y = scatter_y_channel(*scatter); bound(y))
            channels.push_back({.slot = 1, .channel = *y});
    } else if (const auto* map = std::get_if<saved_docs::PersistedTrackMapWidget>(&widget.value)) {
        // A map can keep a saved channel while coloured some other way; no trace is planned for it
        // then.
        const bool by_channel =
            map->color_mode == application::records::widgets::TrackMapColorMode::channel;
        if (const auto* channel = map->channel ? &*map->channel : nullptr;
            by_channel && bound(channel))
            channels.push_back({.slot = 0, .channel = *channel});
    }
    return channels;
}

// A widget that draws every lap (a stint, a table of every loaded outing) has all of them
// prepared; every other widget the selected laps.
root::ConstructionLapScope lap_scope_of(const saved_docs::PersistedTelemetryWidget& widget) {
    return widget_lap_scope(widget) == WidgetLapScope::all
               ? root::ConstructionLapScope::all_loaded_outings
               : root::ConstructionLapScope::selected;
}

std::uint8_t settings_sync_of(const saved_docs::PersistedTelemetryWidget& widget) {
    // The variant's index picks the name, so the names in spec must keep the order of the
    // alternatives.
    const std::string_view type =
        saved_docs::PersistedTelemetryWidget::spec().names[widget.value.index()];
    const WidgetKindDescriptor* kind = find_widget_kind(widget_kinds(), type);
    return kind != nullptr ? kind->slots.settings_sync : 0;
}

// A page drawn without the app's lap selection and cursor draws no widget view.
bool draws_views(const kui::App& app) {
    return app.try_global<CursorEntity>() != nullptr &&
           app.try_global<SelectedLapsEntity>() != nullptr;
}

// Moves the trace out but leaves its entry in the list, so ask for a slot only once; a second
// request would return a moved-from trace. No value means the slot was not planned.
std::optional<traces::ChannelTrace> take_slot(std::vector<BuiltChannel>& built,
                                              std::uint64_t slot) {
    for (BuiltChannel& channel : built) {
        if (channel.slot == slot)
            return std::move(channel.trace);
    }
    return std::nullopt;
}

}  // namespace

WidgetConstructionPlan plan_widget_construction(saved_docs::PersistedTelemetryWidget widget) {
    WidgetConstructionPlan plan{.widget = std::move(widget),
                                .channels = {},
                                .scope = root::ConstructionLapScope::selected,
                                .settings_sync = 0};
    // The widget parameter has been moved from, so everything below reads plan.widget.
    plan.channels = drawn_channels(plan.widget);
    plan.scope = lap_scope_of(plan.widget);
    plan.settings_sync = settings_sync_of(plan.widget);
    return plan;
}

WidgetConstruction::WidgetConstruction(WidgetConstructionPlan plan, LibraryScripts library,
                                       kui::WeakEntity<root::Root> view)
    : plan_(std::move(plan)), library_(std::move(library)), view_(std::move(view)) {}

// Gives the caller a strong handle to the root view. The library is tested first, so when the view
// is gone as well, the changed configuration is the error reported.
std::expected<kui::Entity<root::Root>, ApplicationError> check_widget_construction_generation(
    const WidgetConstruction& construction, const kui::App& app) {
    if (!root::kept_script_library_current(construction.library_, app))
        return std::unexpected(page_configuration_changed_error());
    auto view = construction.view_.upgrade();
    if (!view)
        return std::unexpected(page_configuration_unpublished_error());
    return *view;
}

std::expected<void, ApplicationError> check_widget_construction_laps(
    WidgetConstruction& construction, const kui::App& app) {
    // Without channel work, inputs_ stays untouched and a change of laps cannot fail the
    // construction.
    if (!construction.plan_.needs_channel_work())
        return {};
    return root::capture_or_verify_channel_construction_inputs(construction.inputs_, app,
                                                               construction.plan_.scope);
}

// Returns true once complete, false when another call is needed. A scatter with X and Y bound and
// three laps per trace takes ten calls if each lap is ready when asked: one for the target, one to
// build X, three for its laps, one to build Y, three for its laps and one to finish.
std::expected<bool, ApplicationError> WidgetConstruction::step(kui::App& app) {
    if (auto view = check_widget_construction_generation(*this, app); !view)
        return std::unexpected(std::move(view.error()));
    if (complete_)
        return true;
    if (!plan_.needs_channel_work() || !draws_views(app)) {
        finished_ = app.new_entity_with(TelemetryWidget::restored(plan_.widget, app));
        complete_ = true;
        return true;
    }
    if (!target_) {
        make_target(app);
        return false;
    }
    if (auto laps = check_widget_construction_laps(*this, app); !laps)
        return std::unexpected(std::move(laps.error()));
    // Laps come before the size test; the other way round, the last trace would reach the view
    // with none of its laps loaded.
    if (load_next_lap())
        return false;
    if (built_.size() == plan_.channels.size()) {
        finish(app);
        return true;
    }
    build_next_trace(app);
    return false;
}

std::expected<void, ApplicationError> WidgetConstruction::check(kui::App& app) {
    if (auto view = check_widget_construction_generation(*this, app); !view)
        return std::unexpected(std::move(view.error()));
    return check_widget_construction_laps(*this, app);
}

// Must run before build_next_trace, which dereferences environment_. The plan's widget is not
// moved, as finish reads it again to choose the view.
void WidgetConstruction::make_target(kui::App& app) {
    target_ = app.new_entity_with(TelemetryWidget::restored(plan_.widget, app));
    environment_ = std::make_shared<traces::AppTraceEnvironment>(app);
}

// One step of loading the lap at the cursor into the trace built last; false when that trace
// has every lap already (or there is no trace yet).
bool WidgetConstruction::load_next_lap() {
    if (built_.empty() || !inputs_)
        return false;
    traces::ChannelTrace& trace = built_.back().trace;
    const std::vector<traces::TraceLap> laps = trace.drawn_laps();
    if (lap_cursor_ >= laps.size())
        return false;
    // A lap whose computation was only queued is asked again on a later slice.
    if (trace.advance_staged_refresh(laps[lap_cursor_]))
        ++lap_cursor_;
    return true;
}

std::optional<WidgetConstruction::LapLoading> WidgetConstruction::lap_loading() const {
    if (built_.empty() || !inputs_ || complete_)
        return std::nullopt;
    // Covers the trace built last, not the whole widget: after two of three laps it gives 2 and 3,
    // and loaded returns to 0 when the next trace is built.
    return LapLoading{.loaded = lap_cursor_, .count = built_.back().trace.drawn_laps().size()};
}

bool WidgetConstruction::awaits_first_trace() const {
    return target_.has_value() && built_.empty() && !complete_;
}

void WidgetConstruction::build_next_trace(kui::App& app) {
    // Traces are built in plan order, so the number built is the index of the next one. The caller
    // must make sure that a planned channel is left.
    const PlannedChannel& planned = plan_.channels[built_.size()];
    traces::ChannelTrace trace = root::build_widget_channel_trace(
        inputs_, planned.channel, plan_.settings_sync, plan_.scope, *environment_, app);
    trace.stage(nullptr);
    built_.push_back({.slot = planned.slot, .trace = std::move(trace)});
    // Without this reset the new trace would start at the previous one's end and could pass as
    // loaded.
    lap_cursor_ = 0;
}

// The kind takes the built traces into the view it draws with, and the widget that view.
void WidgetConstruction::finish(kui::App& app) {
    std::vector<BuiltChannel> built = std::move(built_);
    built_.clear();
    std::optional<kui::AnyView> content;
    // These are the kinds drawn_channels plans traces for; another kind that draws channels needs
    // a branch in both places.
    if (const auto* scatter =
            std::get_if<application::records::widgets::SavedScatterWidget>(&plan_.widget.value)) {
        auto x = take_slot(built, 0);
        auto y = take_slot(built, 1);
        content = kui::to_any_view(widgets::ScatterView::create_built(app, *scatter, environment_,
                                                                      std::move(x), std::move(y)));
    } else if (const auto* map =
                   std::get_if<saved_docs::PersistedTrackMapWidget>(&plan_.widget.value)) {
        content = kui::to_any_view(
            widgets::TrackMapView::create_built(app, *map, environment_, take_slot(built, 0)));
    }
    app.update(*target_, [&](TelemetryWidget& widget, kui::Context<TelemetryWidget>&) {
        widget.content = std::move(content);
    });
    finished_ = std::move(target_);
    // A moved-from optional still holds a value, so without the reset holds_items would go on
    // counting the target.
    target_.reset();
    complete_ = true;
}

// Hands the widget over once; a repeated call returns nothing.
std::optional<kui::Entity<TelemetryWidget>> WidgetConstruction::take_finished() {
    auto finished = std::move(finished_);
    finished_.reset();
    return finished;
}

// Drops at most one item per call: the newest trace first, then the finished widget, then the
// target. False can also mean that retire_step returned false and the trace is still held, so ask
// holds_items whether anything is left.
bool WidgetConstruction::discard_one() {
    if (!built_.empty()) {
        if (!built_.back().trace.retire_step())
            return false;
        built_.pop_back();
        return true;
    }
    if (finished_) {
        finished_.reset();
        return true;
    }
    if (target_) {
        target_.reset();
        return true;
    }
    return false;
}

bool WidgetConstruction::holds_items() const {
    return !built_.empty() || finished_.has_value() || target_.has_value();
}

}  // namespace kelvanor::desk::structural
