/*
 * Shows one channel's number for each selected lap, the primary lap large and the others as small
 * chips. The saved settings choose the channel and the aggregation, and the trace built from them
 * supplies laps and values. Both rendering and the data snapshot go through display(), so they
 * agree on texts, primary lap and pending state. Rendering also creates a missing trace and
 * refreshes it, while display() and the snapshot only read what is there.
 */
#include "kelvanor-desk/widgets/value_widget_view.hpp"

#include <cmath>

#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/state/lap_identities.hpp"
#include "kelvanor-desk-model/traces/channel_value_text.hpp"
#include "kelvanor-desk/widgets/widget_channels.hpp"
#include "kelvanor-desk/widgets/widget_data_inputs.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/text_element.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk::widgets {

namespace {

namespace design = orsolt::ui::design;
using application::records::widgets::AggregationKind;

// Empty when the saved aggregation holds something other than a built-in kind; callers then treat
// the widget as script driven.
std::optional<AggregationKind> builtin_kind(const PersistedValueWidget& saved) {
    if (const auto* kind = std::get_if<AggregationKind>(&saved.aggregation.value))
        return *kind;
    return std::nullopt;
}

// The lap's number by the built-in aggregation: its value at the cursor for "current", else its
// aggregate over the lap.
std::optional<double> lap_number(const traces::ChannelTrace& trace, const traces::TraceLap& lap,
                                 AggregationKind kind, const CursorState& cursor) {
    if (kind == AggregationKind::current)
        return trace.lap_value_at(lap, cursor.value, lap_axis_of(cursor.axis));
    // The cast carries the number over unchanged, so the two enums must keep matching values for
    // each kind that reaches this line. The current kind has already returned above.
    return trace.lap_aggregate(lap, static_cast<telemetry::Aggregation>(kind));
}

// Gives the placeholder text when the number is missing, is NaN or infinite, or when the trace has
// no channel to take the precision from. The precision depends on the number itself as well as on
// the channel.
std::string number_text(const traces::ChannelTrace& trace, std::optional<double> number,
                        const std::string& unit) {
    if (!number || !std::isfinite(*number) || !trace.channel())
        return std::string(no_value_text);
    return traces::format_value_with_unit(
        *number, traces::display_precision(*trace.channel(), *number), unit);
}

// The position of the highlighted lap among the entries; 0 when it is not among them.
std::size_t primary_position(const std::vector<ValueLapEntry>& entries,
                             const SelectedLaps& selection) {
    const auto highlighted = highlighted_lap(selection);
    if (!highlighted)
        return 0;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i].lap.identity == highlighted->id())
            return i;
    return 0;
}

// The position becomes part of the element id, so it must differ between the chips of one widget.
kui::AnyElement secondary_chip(const ValueLapEntry& entry, std::size_t position) {
    auto chip = kui::div();
    chip.id(kui::ElementId(kui::SharedString("secondary-lap"), position))
        .px(kui::px(6))
        .py(kui::px(2))
        .rounded(kui::px(4))
        .bg(design::design_color("panel"))
        .text_color(entry.colour)
        .child(kui::text(entry.text));
    return kui::into_any(design::apply_type_spec(std::move(chip), design::TypeRole::Number));
}

}  // namespace

std::string ValueDisplay::primary_text() const {
    // The bounds check also covers an empty list, where primary is 0 but there is no entry to
    // read.
    return primary < entries.size() ? entries[primary].text : std::string(no_value_text);
}

kui::Hsla ValueDisplay::primary_colour(kui::Hsla fallback) const {
    return primary < entries.size() ? entries[primary].colour : fallback;
}

kui::Entity<ValueWidgetView> ValueWidgetView::create(kui::App& app,
                                                     const PersistedValueWidget& saved) {
    // The saved settings and the environment must be in place before rebuild_trace, which reads
    // the channel from the first and dereferences the second.
    return app.new_entity<ValueWidgetView>([&](kui::Context<ValueWidgetView>& cx) {
        ValueWidgetView view;
        view.saved_ = saved;
        view.environment_ = std::make_shared<traces::AppTraceEnvironment>(app);
        view.rebuild_trace(app);
        view.subscriptions_ = observe_lap_state(cx);
        return view;
    });
}

void ValueWidgetView::set_saved(const PersistedValueWidget& saved) {
    // Compare before the assignment below, since afterwards both sides would be equal. Only a new
    // channel drops the trace, and the next render builds another; a changed aggregation or name
    // keeps it, because those are read afresh on each use.
    const bool channel_changed = saved.channel.channel != saved_.channel.channel;
    saved_ = saved;
    if (channel_changed)
        trace_.reset();
}

// Leaves the widget without a trace when no channel is saved. Render then calls this again each
// time, which costs little because it returns early.
void ValueWidgetView::rebuild_trace(kui::App& app) {
    trace_.reset();
    if (!saved_.channel.channel)
        return;
    trace_.emplace(trace_record(saved_.channel), true, app, *environment_);
    // The built-in aggregations read the series' running statistics, which the laps collect
    // from their computation on.
    trace_->set_collect_statistics(true);
    trace_->resync_selection();
}

// Builds one entry for each drawn lap that is still in the selection, in drawing order. Without a
// trace the result is empty and not pending. Nothing is cached, so each call reads the current
// selection, cursor and trace.
ValueDisplay ValueWidgetView::display(const kui::App& app) const {
    ValueDisplay display;
    if (!trace_)
        return display;
    const traces::ChannelTrace& trace = *trace_;
    const SelectedLaps& selection = app.global<SelectedLapsEntity>().entity.read(app);
    const CursorState& cursor = app.global<CursorEntity>().entity.read(app);
    const auto kind = builtin_kind(saved_);
    const std::string unit = trace.display_unit_label();
    for (const traces::TraceLap& lap : trace.drawn_laps()) {
        const SelectedLapEntry* selected = selection.find(lap.identity);
        // The trace can still hold a lap that the selection no longer has; such a lap has no
        // colour to look up and is left out.
        if (selected == nullptr)
            continue;
        ValueLapEntry entry{.lap = lap,
                            .text = {},
                            .colour = trace_color(selection, selected->lap, true),
                            .value = std::nullopt};
        if (kind) {
            entry.value = lap_number(trace, lap, *kind, cursor);
            entry.text = number_text(trace, entry.value, unit);
            // One lap without a cache, or with its computation still running, marks the whole
            // display as pending. The lap keeps the text it has so far, so a partial number can be
            // shown meanwhile.
            if (!trace.lap_cache(lap) || trace.lap_cache(lap)->running)
                display.pending = true;
        } else {
            // A library script's results come from the page's script runs; until one answers
            // the lap shows that it waits.
            entry.text = std::string(pending_value_text);
            display.pending = true;
        }
        // Keeps value and text in step: a lap whose text says there is no value must not hand a
        // number to the snapshot, for example a finite number whose trace has no channel.
        if (entry.value && (!std::isfinite(*entry.value) || entry.text == no_value_text))
            entry.value.reset();
        display.entries.push_back(std::move(entry));
    }
    // Must follow the loop, because the position counts the entries kept and not the drawn laps.
    // With laps A, B and C drawn, B skipped and C highlighted, primary is 1.
    display.primary = primary_position(display.entries, selection);
    return display;
}

std::optional<ValueCursor> ValueWidgetView::cursor(const kui::App& app) const {
    // An empty kind also differs from current, so script aggregations report no cursor, just like
    // whole-lap aggregations.
    if (builtin_kind(saved_) != AggregationKind::current)
        return std::nullopt;
    const CursorState& cursor = app.global<CursorEntity>().entity.read(app);
    return ValueCursor{.axis = cursor.axis, .value = cursor.value};
}

// Describes the widget as data, using the same entries that are drawn. Channel name and unit stay
// empty without a trace channel, and an empty unit label is left out instead of being passed on as
// an empty string.
WidgetDataSnapshot ValueWidgetView::data_snapshot(const kui::App& app) const {
    const ValueDisplay shown = display(app);
    const SelectedLaps& selection = app.global<SelectedLapsEntity>().entity.read(app);
    const std::optional<ValueCursor> at = cursor(app);
    ValueDataSnapshot value{.name = saved_.name,
                            .channel_name = std::nullopt,
                            .channel_unit = std::nullopt,
                            .aggregation = saved_.aggregation,
                            .laps = {},
                            .cursor = std::nullopt};
    if (trace_ && trace_->channel()) {
        value.channel_name = trace_->channel()->label();
        if (std::string unit = trace_->display_unit_label(); !unit.empty())
            value.channel_unit = std::move(unit);
    }
    if (at)
        value.cursor = cursor_input(at->axis, at->value);
    for (std::size_t i = 0; i < shown.entries.size(); ++i) {
        const ValueLapEntry& entry = shown.entries[i];
        const SelectedLapEntry* selected = selection.find(entry.lap.identity);
        if (selected == nullptr)
            continue;
        ValueLapSnapshot lap{.lap = lap_record_input(app, selection, *selected),
                             .value = entry.value,
                             .text = entry.text,
                             .offset = std::nullopt,
                             .primary = i == shown.primary};
        // The lap's start on the cursor's axis; nothing to offset along the track.
        if (at)
            lap.offset = at->axis == CursorAxis::track_distance
                             ? 0.0
                             : environment_->alignment(entry.lap).on(lap_axis_of(at->axis));
        value.laps.push_back(std::move(lap));
    }
    return {.data = std::move(value),
            .workspace_revision = 0,
            .selection_revision = 0,
            .computed_at_unix_ms = 0,
            .pending = shown.pending};
}

kui::AnyElement ValueWidgetView::render(kui::Window&, kui::Context<ValueWidgetView>& cx) {
    kui::App& app = cx.app();
    // The order matters: build a missing trace, refresh it, then read it through display().
    // Reading first would draw the state from before the refresh.
    if (!trace_)
        rebuild_trace(app);
    if (trace_)
        trace_->refresh_unless_gated();
    const ValueDisplay shown = display(app);

    auto primary = kui::div();
    primary.id("primary-value")
        .text_color(shown.primary_colour(design::design_color("foreground")))
        .child(kui::text(shown.primary_text()));
    auto secondary = kui::div();
    secondary.flex().flex_row().flex_wrap().justify_center().gap(kui::px(4));
    // Chips keep their position among all entries as id, so with primary 1 of three laps the ids
    // use 0 and 2. With no entries there are no chips, and the large text falls back to the
    // placeholder.
    for (std::size_t i = 0; i < shown.entries.size(); ++i)
        if (i != shown.primary)
            secondary.child(secondary_chip(shown.entries[i], i));

    auto body = kui::div();
    body.flex()
        .flex_col()
        .flex_1()
        .w_full()
        .min_h(kui::px(0))
        .items_center()
        .justify_center()
        .gap(kui::px(6))
        .child(design::apply_type_spec(std::move(primary), design::TypeRole::LargeNumber))
        .child(std::move(secondary));
    // The title and the drag handle are the page widget's header, drawn above this view.
    return kui::into_any(kui::div()
                             .id(kui::ElementId(kui::SharedString("value-widget"), cx.entity_id()))
                             .flex()
                             .flex_col()
                             .size_full()
                             .child(std::move(body)));
}

}  // namespace kelvanor::desk::widgets
