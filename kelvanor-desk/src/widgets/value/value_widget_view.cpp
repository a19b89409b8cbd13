#include "kelvanor-desk/widgets/value/value_widget_view.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/math_channels/library_lookups.hpp"
#include "kelvanor-desk-model/math_channels/math_channel_registry.hpp"
#include "kelvanor-desk-model/state/lap_identities.hpp"
#include "kelvanor-desk-model/state/script_settings_store.hpp"
#include "kelvanor-desk-model/traces/channel_value_text.hpp"
#include "kelvanor-desk/page/shown_page_gate.hpp"
#include "kelvanor-desk/widgets/script_aggregate_cache.hpp"
#include "kelvanor-desk/widgets/table_columns.hpp"
#include "kelvanor-desk/widgets/table_script_cells.hpp"
#include "kelvanor-desk/widgets/widget_channels.hpp"
#include "kelvanor-desk/widgets/widget_data_inputs.hpp"
#include "kelvanor-desk/widgets/widget_library_scripts.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "ui-framework/canvas.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/line_width.hpp"
#include "ui-framework/text_element.hpp"
#include "ui-framework/window.hpp"
#include "widgets/selection_channel_owner.hpp"

namespace kelvanor::desk::widgets {

namespace {

namespace design = orsolt::ui::design;
namespace ss = application::records::script_settings;
using application::records::widgets::AggregationKind;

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
    return trace.lap_aggregate(lap, static_cast<telemetry::Aggregation>(kind));
}

std::string number_text(const traces::ChannelTrace& trace, std::optional<double> number,
                        const std::string& unit) {
    if (!number || !std::isfinite(*number) || !trace.channel())
        return std::string(no_value_text);
    return traces::format_value_with_unit(
        *number, traces::display_precision(*trace.channel(), *number), unit);
}

// An integral is in the channel's unit times seconds: the label and " s", or "s" alone.
std::string aggregate_label(std::string unit, std::optional<AggregationKind> kind) {
    if (kind != AggregationKind::integral)
        return unit;
    return unit.empty() ? std::string("s") : unit + " s";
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

// A widget without a channel still lists every selected lap, in lap order, each in its colour
// with no value: the user sees which laps a channel would be read on.
ValueDisplay display_without_channel(const traces::TraceEnvironment& environment,
                                     const SelectedLaps& selection) {
    ValueDisplay display;
    for (const traces::TraceLap& lap : environment.selected_laps()) {
        const SelectedLapEntry* selected = selection.find(lap.identity);
        if (selected == nullptr)
            continue;
        display.entries.push_back(
            ValueLapEntry{.lap = lap,
                          .text = std::string(no_value_text),
                          .colour = trace_color(selection, selected->lap, true),
                          .value = std::nullopt});
    }
    display.primary = primary_position(display.entries, selection);
    return display;
}

// The large value's words, side by side when they fit and on lines of their own, centred, when
// they do not: a line breaks only between the number and its unit, never inside "km/h". Each
// word keeps the space that follows it, so that side by side they read as the text does, a
// space of the large type between number and unit. A word wider than the widget on its own
// makes the type smaller (large_value_scale); only past the smallest type is it cut with an
// ellipsis.
kui::Div whole_words(std::string_view text) {
    auto words = kui::div();
    words.flex().flex_row().flex_wrap().justify_center().w_full();
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t space = text.find(' ', at);
        const std::size_t end = space == std::string_view::npos ? text.size() : space + 1;
        if (space != at)
            words.child(kui::div()
                            .min_w(kui::px(0))
                            .whitespace_nowrap()
                            .text_ellipsis()
                            .child(kui::text(std::string(text.substr(at, end - at)))));
        at = end;
    }
    return words;
}

// The large type's font and its size and line height in pixels, unscaled.
struct LargeType {
    kui::Font font;
    float size_px = 0.0F;
    float line_px = 0.0F;
};

LargeType large_type(kui::Window& window) {
    const design::TypeSpec& spec = design::design_type_spec(design::TypeRole::LargeNumber);
    return {.font = {.family = kui::SharedString(spec.font_family),
                     .weight = {static_cast<int>(spec.weight)},
                     .style = kui::FontStyle::normal},
            .size_px = spec.size_px / design::design_px_per_rem * window.rem_size(),
            .line_px = spec.line_height_px / design::design_px_per_rem * window.rem_size()};
}

// The width of each of the text's words in the large type, measured as drawn: each word with
// the space that follows it.
std::vector<float> word_widths(std::string_view text, const LargeType& type, kui::App& app) {
    std::vector<float> widths;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t space = text.find(' ', at);
        const std::size_t end = space == std::string_view::npos ? text.size() : space + 1;
        if (space != at)
            widths.push_back(kui::line_width(app.text_system(), text.substr(at, end - at),
                                             type.font, type.size_px));
        at = end;
    }
    return widths;
}

// The height of the words' lines at `scale` of the large type, laid out as the wrapping row
// lays them out: side by side while they fit `room`, a new line for the word that does not.
float lines_height(const std::vector<float>& widths, float room, float scale, float line_px) {
    std::size_t lines = widths.empty() ? 0 : 1;
    float line = 0.0F;
    for (const float width : widths) {
        if (line > 0.0F && line + width * scale > room) {
            ++lines;
            line = 0.0F;
        }
        line += width * scale;
    }
    return static_cast<float>(lines) * line_px * scale;
}

// The share of the large type at which the widest of the text's words fits the values' width
// and its lines, with the laps' chips under them, fit the body's height: 1 while they fit, and
// never so small that the value could no longer be read.
float large_value_scale(std::string_view text, const ValueWidgetView::ValueRoom& fit,
                        kui::Window& window, kui::App& app) {
    constexpr float smallest = 0.25F;
    if (!fit.width_px || *fit.width_px <= 0.0F)
        return 1.0F;
    const LargeType type = large_type(window);
    const std::vector<float> widths = word_widths(text, type, app);
    // A pixel to spare, as the words' boxes round their widths up.
    const float room = *fit.width_px - 1.0F;
    const float widest = widths.empty() ? 0.0F : *std::ranges::max_element(widths);
    float scale = widest <= room ? 1.0F : std::max(smallest, room / widest);
    if (!fit.height_px || !fit.body_px)
        return scale;
    // What the values hold besides the large lines (the chips and the gap above them) keeps its
    // height whatever the type's size.
    const float others = *fit.height_px - lines_height(widths, room, fit.drawn_scale, type.line_px);
    const float free = *fit.body_px - std::max(others, 0.0F);
    constexpr float step = 0.98F;
    while (scale > smallest && lines_height(widths, room, scale, type.line_px) > free + 0.5F)
        scale = std::max(smallest, scale * step);
    return scale;
}

// Records the size the values have, and redraws the widget when it changed.
kui::AnyElement values_size_probe(kui::WeakEntity<ValueWidgetView> weak) {
    auto probe = kui::canvas([weak](kui::Bounds bounds, kui::Window&, kui::App& app) {
        (void)app.update(weak, [&](ValueWidgetView& view, kui::Context<ValueWidgetView>& cx) {
            if (view.note_values_size(bounds.size.width, bounds.size.height))
                cx.notify();
        });
    });
    probe.absolute().left(kui::px(0)).top(kui::px(0)).size_full();
    return kui::into_any(std::move(probe));
}

// Records the height the body has for the values, and redraws the widget when it changed.
kui::AnyElement body_height_probe(kui::WeakEntity<ValueWidgetView> weak) {
    auto probe = kui::canvas([weak](kui::Bounds bounds, kui::Window&, kui::App& app) {
        (void)app.update(weak, [&](ValueWidgetView& view, kui::Context<ValueWidgetView>& cx) {
            if (view.note_body_height(bounds.size.height))
                cx.notify();
        });
    });
    probe.absolute().left(kui::px(0)).top(kui::px(0)).size_full();
    return kui::into_any(std::move(probe));
}

// A chip keeps its value on one line, cut with an ellipsis when the widget is narrower.
kui::AnyElement secondary_chip(const ValueLapEntry& entry, std::size_t position) {
    auto chip = kui::div();
    chip.id(kui::ElementId(kui::SharedString("secondary-lap"), position))
        .min_w(kui::px(0))
        .px(kui::px(6))
        .py(kui::px(2))
        .rounded(kui::px(4))
        .bg(design::design_color("panel"))
        .text_color(entry.colour)
        .whitespace_nowrap()
        .text_ellipsis()
        .child(kui::text(entry.text));
    return kui::into_any(design::apply_type_spec(std::move(chip), design::TypeRole::Number));
}

}  // namespace

std::string ValueDisplay::primary_text() const {
    return primary < entries.size() ? entries[primary].text : std::string(no_value_text);
}

kui::Hsla ValueDisplay::primary_colour(kui::Hsla fallback) const {
    return primary < entries.size() ? entries[primary].colour : fallback;
}

kui::Entity<ValueWidgetView> ValueWidgetView::create(kui::App& app,
                                                     const PersistedValueWidget& saved) {
    auto entity = app.new_entity<ValueWidgetView>([&](kui::Context<ValueWidgetView>& cx) {
        ValueWidgetView view;
        view.saved_ = saved;
        view.self_ = cx.entity_id();
        view.environment_ = std::make_shared<traces::AppTraceEnvironment>(app);
        view.rebuild_trace(app);
        view.subscriptions_ = observe_lap_state(cx, [](ValueWidgetView& v) {
            return v.trace_ ? std::vector<traces::ChannelTrace*>{&*v.trace_}
                            : std::vector<traces::ChannelTrace*>{};
        });
        // An edited library script reaches the values that use it; the channel's own script
        // failing, or loading again, changes what they show.
        if (const auto* registry = app.try_global<MathChannelRegistryEntity>())
            view.subscriptions_.push_back(
                cx.observe(registry->entity,
                           [](ValueWidgetView& v, const auto&, kui::Context<ValueWidgetView>& vcx) {
                               (void)v.refresh_library_script(vcx.app());  // drawn again anyway
                               vcx.notify();
                           }));
        // So do the script settings its script aggregation reads.
        if (const auto* store = app.try_global<ScriptSettingsEntity>())
            view.subscriptions_.push_back(cx.observe(
                store->entity,
                [](ValueWidgetView& v, const auto&, kui::Context<ValueWidgetView>& vcx) {
                    if (std::holds_alternative<telemetry::scripting::SharedScriptedAggregation>(
                            v.saved_.aggregation.value))
                        vcx.notify();
                }));
        return view;
    });
    // The script reload lane reaches the value's math channel as it reaches a plot's.
    traces::register_channel_owner(app, entity, make_selection_channel_owner(entity.downgrade()));
    return entity;
}

bool ValueWidgetView::visit_listed_trace(std::size_t index,
                                         const std::function<void(traces::ChannelTrace&)>& visit,
                                         kui::Context<ValueWidgetView>& cx) {
    return visit_single_trace(trace_, index, visit, [&](traces::ChannelTrace& trace) {
        if (trace.channel())
            saved_.channel.channel = trace.channel();
        lap_samples_.clear();
        script_values_.clear();
        cx.notify();
        if (on_saved_change_)
            on_saved_change_(saved_, cx.app());
    });
}

void ValueWidgetView::set_saved(const PersistedValueWidget& saved) {
    // The trace reads the channel in its display unit and smoothing: a change of either is a new
    // trace, as another channel is, and what was read through the old one goes with it.
    const bool trace_changed =
        saved.channel.channel != saved_.channel.channel ||
        saved.channel.display_unit_override != saved_.channel.display_unit_override ||
        saved.channel.smoothness != saved_.channel.smoothness;
    if (trace_changed || !same_saved_aggregation(saved.aggregation, saved_.aggregation))
        script_values_.clear();
    saved_ = saved;
    if (trace_changed) {
        trace_.reset();
        lap_samples_.clear();
    }
}

const std::array<std::uint8_t, 16>& ValueWidgetView::trace_identity() const {
    return trace_ ? trace_->id() : saved_.channel.id.bytes;
}

traces::ChannelTrace ValueWidgetView::install_channel_trace(const PersistedValueWidget& saved,
                                                            traces::ChannelTrace prepared,
                                                            kui::Context<ValueWidgetView>& cx) {
    cx.notify();
    // What the script aggregation gave was computed over the channel being replaced.
    script_values_.clear();
    lap_samples_.clear();
    saved_ = saved;
    if (!saved_.channel.channel || &prepared.environment() != environment_.get()) {
        trace_.reset();
        return prepared;
    }
    traces::ChannelTrace replaced = install_prepared_trace(trace_, std::move(prepared),
                                                           saved_.channel, cx.app(), *environment_);
    trace_->set_collect_statistics(true);
    return replaced;
}

void ValueWidgetView::rebuild_trace(kui::App& app) {
    // A widget without a channel has its one trace too, with the channel absent: it loads
    // nothing, and the widget is built once rather than tried again at every frame.
    trace_.emplace(trace_record(saved_.channel), true, app, *environment_);
    // The built-in aggregations read the series' running statistics, which the laps collect
    // from their computation on.
    trace_->set_collect_statistics(true);
    trace_->resync_selection();
}

ValueDisplay ValueWidgetView::display(const kui::App& app) const {
    const SelectedLaps& selection = app.global<SelectedLapsEntity>().entity.read(app);
    if (!trace_ || !trace_->channel())
        return display_without_channel(*environment_, selection);
    ValueDisplay display;
    const traces::ChannelTrace& trace = *trace_;
    const CursorState& cursor = app.global<CursorEntity>().entity.read(app);
    const auto kind = builtin_kind(saved_);
    // The trace's copy of a library script that no longer loads would give what the file said
    // before: every lap then has no value.
    const bool script_fails = library_script_failure(trace.channel(), app).has_value();
    for (const traces::TraceLap& lap : trace.drawn_laps()) {
        const SelectedLapEntry* selected = selection.find(lap.identity);
        if (selected == nullptr)
            continue;
        ValueLapEntry entry{.lap = lap,
                            .text = {},
                            .colour = trace_color(selection, selected->lap, true),
                            .value = std::nullopt};
        if (script_fails) {
            entry.text = std::string(no_value_text);
        } else if (kind) {
            entry.value = lap_number(trace, lap, *kind, cursor);
            // A lap with nothing to aggregate yet, or whose data yield no number, shows "-".
            // Each lap is labelled in the unit its own series was converted to.
            entry.text =
                number_text(trace, entry.value, aggregate_label(trace.lap_unit_label(lap), kind));
            const traces::LapCacheHandle cache = trace.lap_cache(lap);
            if (!cache || cache->running)
                display.pending = true;
        } else if (const auto kept = script_values_.find(lap.identity);
                   kept != script_values_.end()) {
            entry.value = kept->second.value;
            entry.text = kept->second.text;
            display.pending = display.pending || kept->second.pending;
        } else {
            // The script has not been asked about this lap yet.
            entry.text = std::string(pending_value_text);
            display.pending = true;
        }
        if (entry.value && (!std::isfinite(*entry.value) || entry.text == no_value_text))
            entry.value.reset();
        display.entries.push_back(std::move(entry));
    }
    display.primary = primary_position(display.entries, selection);
    return display;
}

bool ValueWidgetView::refresh_library_script(kui::App& app) {
    auto followed = value_widget_following_library(saved_, app);
    if (!followed)
        return false;
    widget_follows_library_in_history(saved_.id, app);
    set_saved(*followed);
    if (on_saved_change_)
        on_saved_change_(saved_, app);
    return true;
}

void ValueWidgetView::refresh_script_values(kui::App& app) {
    const auto* script =
        std::get_if<telemetry::scripting::SharedScriptedAggregation>(&saved_.aggregation.value);
    // Nothing is run over the old values of a channel whose library script no longer loads.
    if (!script || !trace_ || library_script_failure(trace_->channel(), app)) {
        script_.reset();
        lap_samples_.clear();
        script_values_.clear();
        return;
    }
    const ss::SavedAggregation saved{*script};
    // The settings in force on the widget's page; without the store, those saved with it.
    std::shared_ptr<const telemetry::scripting::ScriptSettings> settings;
    if (app.try_global<ScriptSettingsEntity>() != nullptr)
        settings = effective_script_settings(app, page_of_ ? page_of_(app) : std::nullopt);
    if (!script_ || !same_saved_aggregation(script_->saved, saved) || script_->settings != settings)
        script_ = ScriptRun{.saved = saved,
                            .runnable = runnable_script(*script, settings.get()),
                            .settings = settings};
    std::unordered_map<std::uint64_t, ScriptLapValue> values;
    for (const traces::TraceLap& lap : trace_->drawn_laps())
        values.emplace(lap.identity, script_lap_value(lap, app));
    // Laps that left the drawing take their samples with them.
    std::erase_if(lap_samples_, [&](const auto& kept) { return !values.contains(kept.first); });
    script_values_ = std::move(values);
}

ValueWidgetView::ScriptLapValue ValueWidgetView::script_lap_value(const traces::TraceLap& lap,
                                                                  kui::App& app) {
    traces::ChannelTrace& trace = *trace_;
    AggregateLapSeries series{};
    if (!trace.channel()) {
        series.state = AggregateLapSeries::State::unavailable;
    } else if (const traces::LapSeries* loaded = trace.lap_series(lap); !loaded) {
        series.state = AggregateLapSeries::State::loading;
    } else {
        series.snapshot = {.storage = reinterpret_cast<std::uintptr_t>(loaded),
                           .version = loaded->change_count(),
                           .samples = loaded->appended()};
        LapSamples& samples = lap_samples_[lap.identity];
        if (!samples.samples || samples.change_count != loaded->change_count()) {
            samples.change_count = loaded->change_count();
            samples.samples = script_samples(*loaded);
            remember_version(samples.versions, samples.change_count, trace.lap_cache_version(lap));
        }
        series.samples = samples.samples;
        series.growing = lap.kind == traces::TraceLapKind::Live;
        series.samples_since = appended_samples_since(trace, lap, samples.versions);
    }
    // The view's own id keeps its entries apart from other widgets' runs of the same script on
    // the same lap over another channel.
    const ScriptAggregateLookup lookup{.script = script_->runnable,
                                       .lap_first = static_cast<std::uint32_t>(lap.identity),
                                       .lap_second = static_cast<std::uint32_t>(lap.identity >> 32),
                                       .channel_slot = self_,
                                       .window = std::nullopt,
                                       .series = std::move(series),
                                       .gate = aggregate_gate_of(trace.page_gate_snapshot()),
                                       .trace = &trace,
                                       .channel_unit = trace.lap_display_unit(lap)};
    const AggregateCell cell = script_aggregate_value(lookup, self_, app);
    ShownScriptCell shown = shown_script_cell(cell, trace.channel(), script_->runnable->unit);
    // A result in the channel's own unit reads like the built-in aggregations, with the unit.
    if (shown.value &&
        script_->runnable->unit == telemetry::scripting::AggregationResultUnit::Value)
        shown.text = number_text(trace, shown.value, trace.lap_unit_label(lap));
    return {.text = std::move(shown.text),
            .value = shown.value,
            .pending = std::holds_alternative<AggregatePending>(cell)};
}

std::optional<ValueCursor> ValueWidgetView::cursor(const kui::App& app) const {
    if (builtin_kind(saved_) != AggregationKind::current)
        return std::nullopt;
    const CursorState& cursor = app.global<CursorEntity>().entity.read(app);
    return ValueCursor{.axis = cursor.axis, .value = cursor.value};
}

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

namespace {

// Keeps a measured length; true when it moved by half a pixel or more.
bool note_length(std::optional<float>& kept, float length_px) {
    if (kept && std::abs(*kept - length_px) < 0.5F)
        return false;
    kept = length_px;
    return true;
}

}  // namespace

bool ValueWidgetView::note_values_size(float width_px, float height_px) {
    const bool wider = note_length(room_.width_px, width_px);
    const bool taller = note_length(room_.height_px, height_px);
    return wider || taller;
}

bool ValueWidgetView::note_body_height(float height_px) {
    return note_length(room_.body_px, height_px);
}

kui::AnyElement ValueWidgetView::render(kui::Window& window, kui::Context<ValueWidgetView>& cx) {
    kui::App& app = cx.app();
    if (!trace_) {
        const auto gate = ShownPageGate::of_view(cx.entity_id(), app);
        rebuild_trace(app);
    }
    if (trace_) {
        // Held, the environment can tell whether anything the trace read has changed since its
        // last refresh; a trace that reads the same is not refreshed at all.
        const traces::AppTraceEnvironment::HeldReads hold(*environment_);
        trace_->refresh_stale_at_most_once_a_second();
    }
    refresh_script_values(app);
    const ValueDisplay shown = display(app);

    const std::string primary_text = shown.primary_text();
    auto primary = whole_words(primary_text);
    primary.id("primary-value")
        .text_color(shown.primary_colour(design::design_color("foreground")));
    auto large = design::apply_type_spec(std::move(primary), design::TypeRole::LargeNumber);
    // Too wide for the widget, the value keeps every digit in a smaller type.
    const float scale = large_value_scale(primary_text, room_, window, app);
    room_.drawn_scale = scale;
    if (scale < 1.0F) {
        const design::TypeSpec& spec = design::design_type_spec(design::TypeRole::LargeNumber);
        large.text_size(kui::rems(spec.size_px * scale / design::design_px_per_rem))
            .line_height(kui::rems(spec.line_height_px * scale / design::design_px_per_rem));
    }
    auto secondary = kui::div();
    secondary.flex().flex_row().flex_wrap().justify_center().gap(kui::px(4));
    for (std::size_t i = 0; i < shown.entries.size(); ++i)
        if (i != shown.primary)
            secondary.child(secondary_chip(shown.entries[i], i));

    auto values = kui::div();
    values.flex()
        .flex_col()
        .flex_shrink_0()
        .relative_position()
        .w_full()
        .items_center()
        .gap(kui::px(6))
        .child(std::move(large))
        .child(std::move(secondary))
        .child(values_size_probe(cx.weak_entity()));
    // Centred between two equal spacers rather than by justification: in a row too short for the
    // value's lines, even in the smallest type, the spacers shrink away, and the lines run off the
    // foot of the widget instead of up over its header.
    auto body = kui::div();
    body.flex()
        .flex_col()
        .flex_1()
        .relative_position()
        .w_full()
        .min_h(kui::px(0))
        .px(kui::px(8))
        .child(body_height_probe(cx.weak_entity()))
        .child(kui::div().flex_1().min_h(kui::px(0)))
        .child(std::move(values))
        .child(kui::div().flex_1().min_h(kui::px(0)));
    // The title and the drag handle are the page widget's header, drawn above this view.
    auto widget = kui::div();
    widget.id(kui::ElementId(kui::SharedString("value-widget"), cx.entity_id()))
        .relative_position()
        .flex()
        .flex_col()
        .size_full()
        .child(std::move(body));
    return kui::into_any(std::move(widget));
}

}  // namespace kelvanor::desk::widgets
