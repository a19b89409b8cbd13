#include "kelvanor-desk/plot/telemetry_plot.hpp"

#include "plot/plot_canvas.hpp"
#include "plot/plot_channel_owner.hpp"

#include "kelvanor-desk-model/lap_data/revisioned_lap.hpp"
#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/math_channels/library_lookups.hpp"
#include "kelvanor-desk-model/state/app_settings.hpp"
#include "kelvanor-desk-model/state/axis_sections.hpp"
#include "kelvanor-desk-model/state/cursor.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"
#include "kelvanor-desk-model/traces/blank_trace_reason.hpp"
#include "kelvanor-desk-model/traces/channel_value_text.hpp"
#include "kelvanor-desk-model/traces/display_unit.hpp"
#include "kelvanor-desk-model/traces/lap_change_notice.hpp"
#include "kelvanor-desk-model/traces/saved_trace_form.hpp"
#include "kelvanor-desk/components/blank_view_notice.hpp"
#include "kelvanor-desk/components/font_preload.hpp"
#include "kelvanor-desk/components/library_redraw.hpp"
#include "kelvanor-desk/page/app_trace_environment.hpp"
#include "kelvanor-desk/plot/axis_reference_line.hpp"
#include "kelvanor-desk/plot/plot_pointer_surface.hpp"
#include "kelvanor-desk/plot/range_change_texts.hpp"

#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/design/token_sets.hpp"

#include "ui-framework/canvas.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/text_element.hpp"
#include "ui-framework/window.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>

namespace kelvanor::desk {
namespace {

namespace design = orsolt::ui::design;
namespace saved_plot = application::records::plot;
using traces::ChannelTrace;
using traces::TraceLap;

// How soon a plot whose laps are still computing looks at them again.
constexpr std::chrono::milliseconds recheck_interval{250};

// A plot keeps at least this much height (in rems) for drawing before it gives up padding.
constexpr float min_drawing_height_rem = 40.0F / 14.0F;

traces::LineStyle trace_line_style(saved_plot::LineStyle style) {
    return static_cast<traces::LineStyle>(static_cast<std::uint8_t>(style));
}

traces::PersistedTelemetryPlotChannel trace_record(
    const saved_plot::PersistedTelemetryPlotChannel& saved) {
    return {.id = saved.id.bytes,
            .channel = saved.channel,
            .display_unit_override = saved.display_unit_override,
            .fill_opacity = saved.fill_opacity,
            .smoothness = saved.smoothness,
            .line_style = trace_line_style(saved.line_style),
            .point_radius = saved.point_radius,
            .show_value = saved.show_value};
}

// A layer id stable for one trace and lap across frames, so its raster masks are found again.
std::uint64_t layer_id(std::size_t axis, std::size_t trace, const TraceLap& lap) {
    return (lap.identity << 16) ^ (static_cast<std::uint64_t>(axis) << 8) ^ trace;
}

const SelectedLaps& selection(const kui::App& app) {
    return app.global<SelectedLapsEntity>().entity.read(app);
}

const CursorState& cursor_state(const kui::App& app) {
    return app.global<CursorEntity>().entity.read(app);
}

std::optional<VisibleXRange> visible_range(const kui::App& app) {
    const CursorState& cursor = cursor_state(app);
    const auto range = cursor.visible ? cursor.visible : cursor_extent(cursor, app);
    if (!range || !(range->second > range->first))
        return std::nullopt;
    return VisibleXRange{range->first, range->second};
}

kui::Hsla lap_colour(const kui::App& app, const TraceLap& lap, traces::ColorBy color_by) {
    const SelectedLaps& laps = selection(app);
    const SelectedLapEntry* entry = laps.find(lap.identity);
    if (!entry)
        return design::visualization_tokens().muted;
    return trace_color(laps, entry->lap, color_by == traces::ColorBy::Lap);
}

// The data range of the laps' points in view, on the axis's scale.
void widen_data_range(axis::ValueRange& range, const traces::LapSeries& series, double from,
                      double to, bool logarithmic) {
    const auto lap_range =
        logarithmic ? series.positive_y_range(from, to) : series.y_range(from, to);
    if (!lap_range)
        return;
    range.low = std::min(range.low, lap_range->first);
    range.high = std::max(range.high, lap_range->second);
}

// The unit an axis shows values in: the first that a trace gives for a selected lap, the traces
// in order and each over the selected laps with the reference lap first. With nothing selected
// the axis has none, whatever laps an all-laps plot draws. A channel of no quantity (Time-Gain)
// leaves the unit to the traces after it.
std::optional<telemetry::ConcreteUnit> axis_display_unit(
    const std::vector<ChannelTrace>& traces, const traces::TraceEnvironment& environment) {
    const std::vector<TraceLap> laps = environment.selected_laps();  // the reference first
    for (const ChannelTrace& trace : traces)
        for (const TraceLap& lap : laps)
            if (const auto unit = trace.lap_display_unit(lap);
                unit && unit->kind() != telemetry::CanonicalUnit::None)
                return unit;
    return std::nullopt;
}

PlotCursorSnapshot cursor_snapshot(const kui::App& app) {
    const CursorState& cursor = cursor_state(app);
    PlotCursorSnapshot snapshot;
    const auto range = visible_range(app);
    snapshot.shown = range.has_value();
    if (range)
        snapshot.x_range = {range->min, range->max};
    const auto as_range = [](const std::optional<AxisRange>& r) -> std::optional<CursorRange> {
        if (!r)
            return std::nullopt;
        return CursorRange{r->first, r->second};
    };
    snapshot.first_range = as_range(cursor.highlighted);
    snapshot.second_range = as_range(cursor.comparison);
    snapshot.third_range = as_range(cursor.zoom);
    snapshot.position = cursor.value;
    return snapshot;
}

// The highlighted lap as a lap move would grab it on this x axis; none on track distance.
std::optional<MovableLap> movable_lap(const kui::App& app, telemetry::LapAxis axis) {
    if (axis == telemetry::LapAxis::TrackDistance)
        return std::nullopt;
    const SelectedLaps& laps = selection(app);
    const auto lap = highlighted_lap(laps);
    const SelectedLapEntry* entry = lap ? laps.find(lap->id()) : nullptr;
    if (!entry)
        return std::nullopt;
    const bool on_time = axis == telemetry::LapAxis::Time;
    return MovableLap{
        .lap = lap->id(),
        .on_time = on_time,
        .offset = on_time ? entry->time_offset_seconds : entry->distance_offset_meters};
}

// Gives the lap a move grabbed the offset the drag reached.
void commit_lap_move(const PlotPointerState& before, const PlotPointerState& after, kui::App& app) {
    if (!after.lap_move || !after.lap_offset || after.lap_offset == before.lap_offset)
        return;
    LapPresentationPatch patch;
    if (after.lap_move->lap.on_time)
        patch.time_offset_seconds = *after.lap_offset;
    else
        patch.distance_offset_meters = *after.lap_offset;
    app.update(app.global<SelectedLapsEntity>().entity, [&](SelectedLaps& s, SelectionContext& cx) {
        // A lap that left the selection during the drag has no offset to move.
        (void)apply_presentation(s, cx, after.lap_move->lap.lap, patch);
    });
}

// Writes what a pointer handler changed back to the shared cursor and the moved lap.
void commit_pointer_change(const PlotPointerState& before, PlotPointerState& after, kui::App& app) {
    commit_lap_move(before, after, app);
    const auto& cursor = app.global<CursorEntity>().entity;
    app.update(cursor, [&](CursorState& state, CursorContext& cx) {
        if (after.show_whole_extent) {
            after.show_whole_extent = false;
            set_visible(state, cx, std::nullopt);
        } else if (after.range != before.range && after.range) {
            set_visible(state, cx, AxisRange{after.range->min, after.range->max});
        }
        if (after.zoom != before.zoom) {
            if (after.zoom)
                set_zoom(state, cx, AxisRange{after.zoom->min, after.zoom->max});
            else
                clear_zoom(state, cx);
        }
        if (after.comparison != before.comparison && after.comparison)
            set_comparison(state, cx, AxisRange{after.comparison->min, after.comparison->max});
        if (before.has_selected_range && !after.has_selected_range)
            clear_comparison(state, cx);
        if (after.cursor_x != before.cursor_x)
            set_value(state, cx, after.cursor_x, 0);
        if (after.hover.owner != before.hover.owner || after.hover.x != before.hover.x) {
            if (after.hover.owner)
                set_hover(state, cx, *after.hover.owner, after.hover.x);
            else
                clear_hover(state, cx, after.plot_id);
        }
        cx.notify();
    });
}

// A lap's changed data reaches each trace, which decides whether it concerns it: the plot draws
// again only when one of them changed or started to refresh.
void hear_lap_change(TelemetryPlot& plot, const LapDataUpdate& update,
                     kui::Context<TelemetryPlot>& cx) {
    const traces::LapChange change = traces::lap_change_notice(update);
    bool changed = false;
    for (PlotAxisTraces& axis : plot.axes())
        for (ChannelTrace& trace : axis.traces)
            changed = trace.handle_lap_change(change) || changed;
    if (changed)
        cx.notify();
}

// A change of the cursor or the lap selection renders the plot again, as does a change of the
// data of a lap it draws. Every change of the cursor and the selection comes with its event, so
// the plot listens to the events alone: one handler run per change (the plot draws its hover
// line and values itself, so a hover change renders it too).
std::vector<kui::Subscription> subscribe_app_state(kui::Context<TelemetryPlot>& cx) {
    const kui::App& app = cx.app();
    const auto redraw = [](TelemetryPlot&, const auto&, const auto&, auto& c) { c.notify(); };
    std::vector<kui::Subscription> subscriptions;
    subscriptions.push_back(
        cx.template subscribe<CursorEvent>(app.global<CursorEntity>().entity, redraw));
    subscriptions.push_back(
        cx.template subscribe<SelectedLapsEvent>(app.global<SelectedLapsEntity>().entity, redraw));
    // A script of the library that stops loading, or loads again, changes what the plot draws.
    redraw_on_library_change(subscriptions, cx);
    if (const auto* updates = app.try_global<LapDataUpdatesEntity>())
        subscriptions.push_back(cx.template subscribe<LapDataUpdate>(
            updates->entity, [](TelemetryPlot& plot, const auto&, const LapDataUpdate& update,
                                auto& c) { hear_lap_change(plot, update, c); }));
    return subscriptions;
}

}  // namespace

kui::Entity<TelemetryPlot> TelemetryPlot::create(
    kui::App& app, const PersistedTelemetryPlot& saved,
    std::shared_ptr<traces::TraceEnvironment> environment) {
    const traces::DrawnLaps laps = saved.laps == application::records::widgets::DrawnLaps::all
                                       ? traces::DrawnLaps::All
                                       : traces::DrawnLaps::Selected;
    std::vector<PlotAxisTraces> axes;
    for (const saved_plot::PersistedTelemetryPlotAxis& saved_axis : saved.axes) {
        PlotAxisTraces axis{axis::TelemetryPlotAxis::from_persisted(saved_axis), {}};
        for (const auto& channel : saved_axis.channels)
            axis.traces.push_back(new_trace(channel, true, laps, app, *environment));
        axes.push_back(std::move(axis));
    }
    return create_with_axes(app, saved, std::move(environment), std::move(axes));
}

kui::Entity<TelemetryPlot> TelemetryPlot::create_with_axes(
    kui::App& app, const PersistedTelemetryPlot& saved,
    std::shared_ptr<traces::TraceEnvironment> environment, std::vector<PlotAxisTraces> axes) {
    return create_with_axes(app, saved, std::move(environment),
                            [&axes](const traces::TraceOwnerLink& plot) {
                                for (PlotAxisTraces& axis : axes)
                                    for (ChannelTrace& trace : axis.traces)
                                        trace.set_owner(plot);
                                return std::move(axes);
                            });
}

kui::Entity<TelemetryPlot> TelemetryPlot::create_with_axes(
    kui::App& app, const PersistedTelemetryPlot& saved,
    std::shared_ptr<traces::TraceEnvironment> environment, const AxesBuilder& build_axes) {
    auto entity = app.new_entity<TelemetryPlot>([&](kui::Context<TelemetryPlot>& cx) {
        TelemetryPlot plot;
        plot.id_ = saved.id;
        plot.saved_height_ = saved.height;  // the row's share of its page; the page sets pixels
        plot.laps_ = saved.laps == application::records::widgets::DrawnLaps::all
                         ? traces::DrawnLaps::All
                         : traces::DrawnLaps::Selected;
        plot.color_by_ = saved.color_by == application::records::widgets::ColorBy::outing
                             ? traces::ColorBy::Outing
                             : traces::ColorBy::Lap;
        plot.environment_ = std::move(environment);
        plot.self_ = cx.weak_entity();
        plot.owner_link_ =
            traces::TraceOwnerLink::of(traces::TraceOwnerLink::Kind::Plot, cx.entity());
        plot.axes_ = build_axes(plot.owner_link_);
        plot.canvas_ = std::make_shared<PlotCanvas>();
        plot.pointer_ = std::make_shared<PlotPointerState>();
        plot.pointer_->plot_id = cx.entity_id();
        plot.pointer_->on_change = commit_pointer_change;
        plot.subscriptions_ = subscribe_app_state(cx);
        return plot;
    });
    traces::register_channel_owner(app, entity, make_plot_channel_owner(entity.downgrade()));
    app.update(entity, [](TelemetryPlot& plot, kui::Context<TelemetryPlot>& cx) {
        plot.register_targets(cx.app());
    });
    return entity;
}

kui::Entity<TelemetryPlot> TelemetryPlot::create(kui::App& app,
                                                 const PersistedTelemetryPlot& saved) {
    return create(app, saved, std::make_shared<traces::AppTraceEnvironment>(app));
}

float TelemetryPlot::vertical_padding(std::optional<float> height, float rem) {
    if (!height)
        return 0.0F;
    const float room = std::max((*height - min_drawing_height_rem * rem) / 2.0F, 0.0F);
    return std::min(room, design::design_geometry("plot_padding") * rem);
}

void TelemetryPlot::bind_page_gate(const traces::PageGateMark& gate) {
    for (PlotAxisTraces& axis : axes_)
        for (ChannelTrace& trace : axis.traces)
            trace.set_page_gate(gate);
}

void TelemetryPlot::stop_trace_loads() {
    for (PlotAxisTraces& axis : axes_)
        for (ChannelTrace& trace : axis.traces)
            trace.stop_loads();
}

bool TelemetryPlot::release_step() {
    if (axes_.empty())
        return true;
    std::vector<ChannelTrace>& traces = axes_.back().traces;
    if (traces.empty()) {
        axes_.pop_back();
        return axes_.empty();
    }
    if (traces.back().retire_step())
        traces.pop_back();
    return false;
}

void TelemetryPlot::refresh_traces() {
    for (PlotAxisTraces& axis : axes_) {
        for (ChannelTrace& trace : axis.traces) {
            trace.sync_extra_laps();
            trace.refresh_unless_gated();
        }
    }
}

traces::ChannelTrace* TelemetryPlot::trace_at(std::size_t index) {
    for (PlotAxisTraces& axis : axes_) {
        if (index < axis.traces.size())
            return &axis.traces[index];
        index -= axis.traces.size();
    }
    return nullptr;
}

ChannelTrace TelemetryPlot::make_trace(const saved_plot::PersistedTelemetryPlotChannel& channel,
                                       bool load_now, kui::App& app) const {
    ChannelTrace trace = new_trace(channel, load_now, laps_, app, *environment_);
    trace.set_owner(owner_link_);
    return trace;
}

ChannelTrace TelemetryPlot::new_trace(const saved_plot::PersistedTelemetryPlotChannel& channel,
                                      bool load_now, traces::DrawnLaps laps, kui::App& app,
                                      traces::TraceEnvironment& environment) {
    ChannelTrace trace(trace_record(channel), load_now, app, environment);
    trace.set_laps(laps);
    trace.sync_extra_laps();
    return trace;
}

std::optional<ChannelTrace> TelemetryPlot::carry_over_trace(
    ChannelTrace& old, const saved_plot::PersistedTelemetryPlotChannel& channel,
    const traces::TraceOwnerLink& plot, traces::DrawnLaps laps,
    traces::TraceEnvironment& environment) {
    std::optional<ChannelTrace> trace =
        ChannelTrace::carry_over_trace_for_owner(old, trace_record(channel), plot, environment);
    if (trace) {
        trace->set_laps(laps);
        trace->sync_extra_laps();
    }
    return trace;
}

void TelemetryPlot::set_lap_settings(traces::DrawnLaps laps, traces::ColorBy color_by,
                                     kui::Context<TelemetryPlot>& cx) {
    color_by_ = color_by;
    if (laps != laps_) {
        laps_ = laps;
        for (PlotAxisTraces& axis : axes_)
            for (ChannelTrace& trace : axis.traces) {
                trace.set_laps(laps);
                trace.sync_extra_laps();
            }
    }
    cx.notify();
}

void TelemetryPlot::insert_axis(std::size_t index, PlotAxisTraces axis) {
    index = std::min(index, axes_.size());
    axes_.insert(axes_.begin() + static_cast<std::ptrdiff_t>(index), std::move(axis));
}

std::optional<PlotAxisTraces> TelemetryPlot::take_axis(std::size_t index) {
    if (index >= axes_.size())
        return std::nullopt;
    PlotAxisTraces taken = std::move(axes_[index]);
    axes_.erase(axes_.begin() + static_cast<std::ptrdiff_t>(index));
    return taken;
}

bool TelemetryPlot::arrange_axes(const std::vector<application::Uuid>& order) {
    if (order.size() != axes_.size())
        return false;
    std::vector<std::size_t> positions;
    for (const application::Uuid& id : order) {
        auto found = std::find_if(axes_.begin(), axes_.end(),
                                  [&](const PlotAxisTraces& a) { return a.axis.id() == id; });
        const auto position = static_cast<std::size_t>(found - axes_.begin());
        if (found == axes_.end() ||
            std::find(positions.begin(), positions.end(), position) != positions.end())
            return false;
        positions.push_back(position);
    }
    std::vector<PlotAxisTraces> arranged;
    for (std::size_t position : positions)
        arranged.push_back(std::move(axes_[position]));
    axes_ = std::move(arranged);
    return true;
}

std::vector<ChannelTrace>* TelemetryPlot::traces_of(const application::Uuid& axis) {
    for (PlotAxisTraces& entry : axes_) {
        if (entry.axis.id() == axis)
            return &entry.traces;
    }
    return nullptr;
}

bool TelemetryPlot::waiting_for_laps() const {
    for (const PlotAxisTraces& axis : axes_)
        for (const ChannelTrace& trace : axis.traces)
            if (trace.loading() || trace.retry_pending())
                return true;
    return false;
}

// While laps are computing or wait for a retry, the plot looks again a little later: a result
// or a due retry must not wait for the pointer to move.
void TelemetryPlot::schedule_recheck(kui::Context<TelemetryPlot>& cx) {
    if (recheck_scheduled_ || !waiting_for_laps())
        return;
    recheck_scheduled_ = true;
    kui::App& app = cx.app();
    app.foreground().post_after(recheck_interval, [&app, weak = cx.weak_entity()] {
        (void)app.update(weak, [](TelemetryPlot& plot, kui::Context<TelemetryPlot>& c) {
            plot.recheck_scheduled_ = false;
            c.notify();
        });
    });
}

PersistedTelemetryPlot TelemetryPlot::to_persisted() const {
    PersistedTelemetryPlot saved;
    saved.id = id_;
    saved.height = saved_height_;
    for (const PlotAxisTraces& axis : axes_) {
        saved_plot::PersistedTelemetryPlotAxis saved_axis = axis.axis.to_persisted();
        saved_axis.channels.clear();
        for (const ChannelTrace& trace : axis.traces)
            saved_axis.channels.push_back(traces::saved_trace_form(trace.style_snapshot()));
        saved.axes.push_back(std::move(saved_axis));
    }
    saved.laps = laps_ == traces::DrawnLaps::All
                     ? application::records::widgets::DrawnLaps::all
                     : application::records::widgets::DrawnLaps::selected;
    saved.color_by = color_by_ == traces::ColorBy::Outing
                         ? application::records::widgets::ColorBy::outing
                         : application::records::widgets::ColorBy::lap;
    return saved;
}

std::optional<telemetry::ConcreteUnit> TelemetryPlot::axis_display_unit_at(
    std::size_t index) const {
    if (index >= axes_.size() || !environment_)
        return std::nullopt;
    return axis_display_unit(axes_[index].traces, *environment_);
}

std::uint64_t TelemetryPlot::rasterised_layers() const {
    return canvas_->rasterised_layers();
}

traces::RasterTimings TelemetryPlot::raster_timings() const {
    return canvas_->raster_timings();
}

traces::PlotPaintTimings TelemetryPlot::paint_timings() const {
    return canvas_->paint_timings();
}

namespace {

// A value as the values column writes it: the channel's decimals for that value, no unit.
std::string value_text(const telemetry::scripting::Channel& channel, double value) {
    return traces::format_value_with_unit(value, traces::display_precision(channel, value), "");
}

// The longest text any value of a lap whose values span `range` gets: its minimum's, its
// maximum's, or that of a value just below 3 in magnitude, which takes the most decimals.
std::string widest_value_text(const telemetry::scripting::Channel& channel,
                              std::pair<double, double> range) {
    const auto format = [&](double value) { return value_text(channel, value); };
    const std::string least = format(range.first);
    const std::vector<double> candidates = value_label_candidates(range.first, range.second);
    return longest_value_label({.chars = text_chars(least), .text = least}, candidates, format)
        .text;
}

}  // namespace

PlotValuesSnapshot TelemetryPlot::values_at(double x, const kui::App& app) const {
    PlotValuesSnapshot snapshot;
    const SelectedLaps& laps = selection(app);
    const std::vector<TraceLap> shown = environment_->selected_laps();
    for (const TraceLap& lap : shown) {
        const SelectedLapEntry* entry = laps.find(lap.identity);
        snapshot.laps.push_back({.identity = lap.identity,
                                 .label = entry ? lap_label(app, entry->lap) : std::string("Lap"),
                                 .colour = lap_colour(app, lap, color_by_)});
    }
    const telemetry::LapAxis x_axis = environment_->x_axis();
    const std::function<bool(const ChannelTrace&)> drawn = [&app](const ChannelTrace& trace) {
        return trace.line_style() != traces::LineStyle::Invisible &&
               !library_script_failure(trace.channel(), app);
    };
    // A trace's slot holds one entry per shown lap; a trace with no lap's value at x has none.
    const auto slot_at = [&](const ChannelTrace& trace,
                             ValuesPosition at) -> std::optional<std::vector<PlotChannelSlot>> {
        PlotChannelSlot slot{.channel = trace.channel() ? trace.channel()->label() : "",
                             .laps = {}};
        const std::string unit = trace.display_unit_label();
        bool any_value = false;
        for (std::size_t i = 0; i < shown.size(); ++i) {
            PlotValueEntry entry{.value = {}, .unit = unit, .colour = snapshot.laps[i].colour};
            if (!trace.channel()) {
                slot.laps.push_back(std::move(entry));
                continue;
            }
            const telemetry::scripting::Channel& channel = *trace.channel();
            if (const auto value = trace.lap_value_at(shown[i], at.x, x_axis)) {
                entry.value = value_text(channel, *value);
                any_value = true;
            }
            if (const auto range = trace.lap_y_range(shown[i], false))
                entry.widest = widest_value_text(channel, *range);
            slot.laps.push_back(std::move(entry));
        }
        if (!any_value)
            return std::nullopt;
        return std::vector<PlotChannelSlot>{std::move(slot)};
    };
    for (const PlotAxisTraces& axis : axes_) {
        auto section = axis_values_section<ChannelTrace, PlotChannelSlot>(
            axis.axis.settings().name, axis.traces, drawn,
            ValuesPosition{.x = x, .hovering = false}, slot_at);
        if (section)
            snapshot.axes.push_back(
                {.title = std::move(section->name), .channels = std::move(section->entries)});
    }
    return snapshot;
}

kui::Hsla TelemetryPlot::lap_colour_of(const TraceLap& lap, const kui::App& app) const {
    return lap_colour(app, lap, color_by_);
}

std::optional<std::pair<double, double>> TelemetryPlot::visible_range_of(const kui::App& app) {
    const auto range = visible_range(app);
    if (!range)
        return std::nullopt;
    return std::pair{range->min, range->max};
}

void TelemetryPlot::sync_pointer_state(kui::App& app, kui::EntityId self) {
    const CursorState& cursor = cursor_state(app);
    PlotPointerState& state = *pointer_;
    state.plot_id = self;
    state.range = visible_range(app);
    state.cursor_x = cursor.value;
    state.has_selected_range = cursor.comparison.has_value();
    const auto to_range = [](const std::optional<AxisRange>& range) {
        return range ? std::optional(VisibleXRange{range->first, range->second}) : std::nullopt;
    };
    state.zoom = to_range(cursor.zoom);
    state.comparison = to_range(cursor.comparison);
    state.hover = cursor.hover ? CursorHover{.owner = cursor.hover->lap, .x = cursor.hover->value}
                               : CursorHover{};
    state.wheel_scrolls = read_app_settings(app).plot_wheel == PlotWheel::Scroll;
    state.movable_lap = movable_lap(app, environment_->x_axis());
}

namespace {

// The sector ends along the track on track distance; on the other axes those of the first drawn
// lap, moved by its offset.
std::vector<std::optional<double>> sector_ends(const kui::App& app,
                                               traces::TraceEnvironment& environment) {
    std::vector<std::optional<double>> ends;
    const telemetry::LapAxis axis = environment.x_axis();
    if (axis == telemetry::LapAxis::TrackDistance) {
        const auto* current = app.try_global<GlobalTrack>();
        if (!current || !current->track || !current->track->track)
            return ends;
        const auto starts = current->track->track->sector_distances();
        if (!starts || starts->size() < 3)
            return ends;  // one sector (a start and the length) has no inner boundary
        for (std::size_t j = 1; j + 1 < starts->size(); ++j)
            ends.push_back((*starts)[j]);
        return ends;
    }
    const auto laps = environment.selected_laps();
    if (laps.empty())
        return ends;
    const auto data = environment.read_lap(laps.front());
    if (!data || !data->view)
        return ends;
    const double offset = environment.alignment(laps.front()).on(axis);
    for (std::size_t j = 0;; ++j) {
        const auto sector = data->view->sector(j);
        const auto next = data->view->sector(j + 1);
        if (!sector || !next)
            break;
        const auto end = axis == telemetry::LapAxis::Time ? data->view->time_at(sector->end)
                                                          : data->view->distance_at(sector->end);
        ends.push_back(end ? std::optional(*end + offset) : std::nullopt);
    }
    return ends;
}

// The laps of a trace in drawing order: laps drawn only because the plot draws all laps go
// first, so that the selected laps lie on top of them, and those in the selection's drawing
// order, the highlighted lap last.
std::vector<TraceLap> layer_order(const ChannelTrace& trace) {
    std::vector<TraceLap> laps = trace.drawn_laps();
    const std::vector<TraceLap> order = trace.environment().drawing_order();
    const auto place = [&](const TraceLap& lap) -> std::ptrdiff_t {
        const auto found = std::find(order.begin(), order.end(), lap);
        return found == order.end() ? -1 : found - order.begin();
    };
    std::stable_sort(laps.begin(), laps.end(),
                     [&](const TraceLap& a, const TraceLap& b) { return place(a) < place(b); });
    return laps;
}

// A lap drawn only because the plot draws all laps is painted once more over its own line:
// compact, unfilled, unshifted and in the one colour of every such lap.
PlotLapLayer extra_lap_layer(const PlotLapLayer& lap) {
    return {.cache = lap.cache,
            .layer_id = ~lap.layer_id,
            .x_offset = 0.0,
            .colour = design::visualization_tokens().muted,
            .extra = true};
}

std::shared_ptr<PlotFrame> build_frame(std::vector<PlotAxisTraces>& axes,
                                       traces::TraceEnvironment& environment,
                                       traces::ColorBy color_by, const kui::App& app) {
    auto frame = std::make_shared<PlotFrame>();
    frame->cursor = cursor_snapshot(app);
    if (const auto& hover = cursor_state(app).hover)
        frame->hover_x = hover->value;
    frame->sector_ends = sector_ends(app, environment);
    const telemetry::LapAxis x_axis = environment.x_axis();
    for (std::size_t a = 0; a < axes.size(); ++a) {
        PlotAxisTraces& axis = axes[a];
        PlotAxisFrame axis_frame;
        axis_frame.settings = axis.axis.settings();
        // Finding the unit reads the traces' laps: only an axis with lines needs it.
        if (!axis_frame.settings.reference_lines.empty())
            axis_frame.reference_lines = resolve_reference_lines(
                axis_frame.settings.reference_lines, axis_display_unit(axis.traces, environment));
        for (std::size_t t = 0; t < axis.traces.size(); ++t) {
            ChannelTrace& trace = axis.traces[t];
            PlotTraceFrame trace_frame{.laps = {},
                                       .style = trace.line_style(),
                                       .point_radius = trace.point_radius(),
                                       .fill_opacity = trace.fill_opacity()};
            // Its own copy of a library script that no longer loads would draw what the file
            // said before, as if it were current.
            if (library_script_failure(trace.channel(), app)) {
                axis_frame.traces.push_back(std::move(trace_frame));  // its laps stay undrawn
                continue;
            }
            const auto drawn_only_for_all = [&](const TraceLap& lap) {
                return std::ranges::find(trace.extra_laps(), lap) != trace.extra_laps().end() &&
                       !selection(app).find(lap.identity);
            };
            std::vector<PlotLapLayer> background;
            for (const TraceLap& lap : layer_order(trace)) {
                (void)trace.lap_series(lap);  // runs a retry that has come due
                PlotLapLayer layer{.cache = trace.lap_cache(lap),
                                   .layer_id = layer_id(a, t, lap),
                                   .x_offset = environment.alignment(lap).on(x_axis),
                                   .colour = lap_colour(app, lap, color_by)};
                if (layer.cache && layer.cache->result && frame->cursor.shown)
                    widen_data_range(axis_frame.data, layer.cache->result->series,
                                     frame->cursor.x_range[0] - layer.x_offset,
                                     frame->cursor.x_range[1] - layer.x_offset,
                                     axis_frame.settings.logarithmic);
                if (drawn_only_for_all(lap) && trace.line_style() != traces::LineStyle::Invisible)
                    background.push_back(extra_lap_layer(layer));
                trace_frame.laps.push_back(std::move(layer));
            }
            // The unselected laps come first (layer_order): their one-colour pass goes over
            // them and under the selected laps.
            trace_frame.laps.insert(
                trace_frame.laps.begin() + static_cast<std::ptrdiff_t>(background.size()),
                background.begin(), background.end());
            axis_frame.traces.push_back(std::move(trace_frame));
        }
        frame->axes.push_back(std::move(axis_frame));
    }
    return frame;
}

}  // namespace

namespace {

// Text widths in the values column's fonts at the window's rem size.
struct WindowTextMeasure final : ValuesTextMeasure {
    WindowTextMeasure(kui::App& a, float value, float unit, float title)
        : app(&a), value_size(value), unit_size(unit), title_size(title) {}
    kui::App* app;
    float value_size;
    float unit_size;
    float title_size;

    float width(const std::string& text, kui::Font font, float size) const {
        kui::TextRun run;
        run.len = text.size();
        run.font = std::move(font);
        return app->text_system().shape_line(text, size, {&run, 1}).width();
    }
    kui::Font role_font(design::TypeRole role) const {
        return {.family = kui::SharedString(design::design_type_spec(role).font_family),
                .weight = {400}};
    }
    static kui::Font value_font() { return {.family = "Noto Sans Mono", .weight = {400}}; }
    static kui::Font slanted(kui::Font font, bool italic) {
        if (italic)
            font.style = kui::FontStyle::italic;
        return font;
    }
    float value_width(std::string_view text, float size, bool italic) const override {
        return width(std::string(text), slanted(value_font(), italic), size);
    }
    float unit_width(const std::string& text, bool italic) const override {
        return width(text, slanted(role_font(design::TypeRole::Caption), italic), unit_size);
    }
    float title_width(const std::string& text) const override {
        return width(text, role_font(design::TypeRole::L2), title_size);
    }
};

float role_size(design::TypeRole role, float rem) {
    return design::design_type_spec(role).size_px / 14.0F * rem;
}

// The active lap's row among the shown laps: the highlighted lap.
std::optional<std::size_t> active_values_row(const PlotValuesSnapshot& values,
                                             const kui::App& app) {
    const auto lap = highlighted_lap(selection(app));
    if (!lap)
        return std::nullopt;
    for (std::size_t i = 0; i < values.laps.size(); ++i)
        if (values.laps[i].identity == lap->id())
            return i;
    return std::nullopt;
}

// Clicking a lap's row makes it the active lap.
std::function<void(std::size_t, kui::App&)> activate_values_row(const PlotValuesSnapshot& values) {
    std::vector<std::uint64_t> laps;
    for (const PlotShownLap& lap : values.laps)
        laps.push_back(lap.identity);
    return [laps](std::size_t row, kui::App& app) {
        if (row >= laps.size())
            return;
        app.update(app.global<SelectedLapsEntity>().entity,
                   [&](SelectedLaps& s, SelectionContext& cx) { highlight_lap(s, cx, laps[row]); });
    };
}

}  // namespace

std::shared_ptr<const PlotValuesLayout> TelemetryPlot::values_layout(
    const PlotValuesSnapshot& values, std::optional<std::size_t> active_row, kui::Window& window,
    kui::App& app) {
    const float rem = window.rem_size();
    const WindowTextMeasure measure(
        app,
        std::max(role_size(design::TypeRole::Number, rem), role_size(design::TypeRole::H2, rem)),
        role_size(design::TypeRole::Caption, rem), role_size(design::TypeRole::L2, rem));
    // Until the first lap shows values, its value and unit fonts are loaded off the frame.
    if (values.laps.empty() && values_fonts_rem_ != rem) {
        values_fonts_rem_ = rem;
        preload_fonts(
            app,
            {{.font = WindowTextMeasure::value_font(), .size_px = measure.value_size},
             {.font = measure.role_font(design::TypeRole::Caption), .size_px = measure.unit_size}});
    }
    PlotValuesMeasured measured = measuring_entries(values, active_row);
    if (!values_layout_ || values_layout_->rem != rem || values_layout_->measured != measured)
        values_layout_ =
            std::make_shared<const PlotValuesLayout>(measure_values_layout(measured, rem, measure));
    // A kept layout reports too when the plot came to a page that has not heard its width.
    report_width(*values_layout_, app);
    return values_layout_;
}

// The page lines the values columns of a page column up from what each plot reports; a report
// goes out only when the width changed, after the current update.
void TelemetryPlot::report_width(const PlotValuesLayout& layout, kui::App& app) {
    const float width = reported_values_width(layout);
    if (reported_values_width_ == width)
        return;
    reported_values_width_ = width;
    if (report_values_width_)
        app.defer([report = report_values_width_, width](kui::App& a) { report(width, a); });
}

// The height the lap rows may take: the plot box's (or the row's) height less its vertical
// paddings and the title row, in whole device pixels; none without either.
std::optional<float> TelemetryPlot::values_viewport(float rem, float scale) const {
    const std::optional<float> box =
        *measured_bounds_ ? std::optional((*measured_bounds_)->size.height) : height_;
    if (!box)
        return std::nullopt;
    const float padding = vertical_padding(height_, rem);
    const float title = snap_device(20.0F / 14.0F * rem, scale);
    return (snap_device(*box, scale) - 2.0F * snap_device(padding, scale) - title) / scale;
}

namespace {

// Laid over the plotting area without taking its pointer: the plot itself stays usable. A trace
// whose library script no longer loads is named even while the others draw.
std::optional<kui::AnyElement> blank_plot_notice(const std::vector<PlotAxisTraces>& axes,
                                                 const kui::App& app) {
    std::vector<std::optional<std::string>> reasons;
    std::vector<std::optional<std::string>> failures;
    for (const PlotAxisTraces& axis : axes)
        for (const traces::ChannelTrace& trace : axis.traces) {
            failures.push_back(library_script_failure(trace.channel(), app));
            reasons.push_back(failures.back() ? failures.back()
                                              : traces::blank_trace_reason(trace));
        }
    return blank_view_notice(
        with_script_failures(blank_view_reasons(app, reasons, BlankWhen::every_trace_blank, true),
                             failures),
        "plot-blank");
}

// The values pane stands within the same vertical padding as the plotting area, so its title
// lines up with the area's top and its list ends with the area's bottom.
kui::Div values_column(kui::AnyElement pane, float vpad) {
    return kui::div()
        .h_full()
        .min_h(kui::px(0))
        .flex_none()
        .pt(kui::px(vpad))
        .pb(kui::px(vpad))
        .child(std::move(pane));
}

}  // namespace

kui::AnyElement TelemetryPlot::render(kui::Window& window, kui::Context<TelemetryPlot>& cx) {
    kui::App& app = cx.app();
    refresh_traces();
    canvas_->set_frame(build_frame(axes_, *environment_, color_by_, app));
    sync_pointer_state(app, cx.entity_id());
    const CursorState& cursor = cursor_state(app);
    const double values_x = cursor.hover ? cursor.hover->value : cursor.value;
    PlotValuesSnapshot values = values_at(values_x, app);
    values.hovering = cursor.hover.has_value();
    const std::optional<std::size_t> active_row = active_values_row(values, app);
    const auto layout = values_layout(values, active_row, window, app);
    schedule_recheck(cx);

    const float rem = window.rem_size();
    const float padding = design::design_geometry("plot_padding") * rem;
    const auto& tokens = design::visualization_tokens();
    auto surface = kui::div()
                       .id(kui::ElementId(kui::SharedString("telemetry-plot-surface")))
                       .relative_position()
                       .flex_1()
                       .h_full()
                       .child(plot_element(canvas_, vertical_padding(height_, rem)).size_full())
                       .child(plot_pointer_surface(pointer_));
    if (auto notice = blank_plot_notice(axes_, app))
        surface.child(std::move(*notice));
    // The plot box records where it was laid out, for the hover layer and the values pane.
    auto measure = kui::canvas([bounds = measured_bounds_](kui::Bounds b, kui::Window&,
                                                           kui::App&) { *bounds = b; },
                               [](kui::Bounds, kui::Window&, kui::App&) {})
                       .absolute()
                       .inset(kui::px(0));
    // Exactly one place draws the overlay: the hover layer, or this plot during a drag (or
    // while no layer hosts it).
    auto box =
        kui::div()
            .id(kui::ElementId(kui::SharedString("telemetry-plot"), cx.entity_id()))
            .relative_position()
            .child(std::move(measure))
            .flex()
            .flex_row()
            .size_full()
            .bg(tokens.panel)
            .rounded(kui::px(design::design_geometry("radius") * rem))
            .overflow_hidden()
            .child(
                kui::div().flex().flex_1().h_full().px(kui::px(padding)).child(std::move(surface)))
            .child(values_column(
                plot_values_pane({.snapshot = &values,
                                  .layout = layout,
                                  .width = values_width_ > 0.0F ? values_width_ : layout->width,
                                  .active_row = active_row,
                                  .viewport = values_viewport(rem, window.scale_factor()),
                                  .activate_row = activate_values_row(values),
                                  .state = values_pane_.get(),
                                  .plot = cx.entity_id()},
                                 window, cx.app()),
                vertical_padding(height_, rem)));
    if (window.has_active_drag() || !overlay_hosted_)
        box.child(kui::div()
                      .absolute()
                      .inset(kui::px(0))
                      .child(render_overlay(last_plot_row_, window, cx)));
    return kui::into_any(std::move(box));
}

}  // namespace kelvanor::desk
