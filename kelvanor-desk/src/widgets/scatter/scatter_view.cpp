#include "kelvanor-desk/widgets/scatter/scatter_view.hpp"

#include "kelvanor-desk-model/traces/display_unit.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <unordered_set>

#include <tuple>
#include <utility>
#include "kelvanor-desk-model/math_channels/library_lookups.hpp"
#include "kelvanor-desk-model/traces/blank_trace_reason.hpp"
#include "kelvanor-desk-model/traces/channel_value_text.hpp"
#include "kelvanor-desk-model/util/desktop_helpers.hpp"
#include "kelvanor-desk/components/library_redraw.hpp"
#include "kelvanor-desk/page/page_gate_marking.hpp"
#include "kelvanor-desk/page/shown_page_gate.hpp"
#include "kelvanor-desk/widgets/scatter/scatter_painting.hpp"
#include "kelvanor-desk/widgets/scatter/scatter_tooltip.hpp"
#include "kelvanor-desk/widgets/widget_channels.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/design/token_sets.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/overlay.hpp"
#include "ui-framework/text_element.hpp"
#include "ui-framework/window.hpp"
#include "widgets/selection_channel_owner.hpp"

namespace kelvanor::desk::widgets {

namespace {

namespace design = orsolt::ui::design;
using application::records::plot::PersistedTelemetryPlotChannel;
using application::records::widgets::DrawnLaps;

// The reach of the pointer: 8 pixels at the 14 px root size.
constexpr float hit_radius_per_rem = 0.5714286F;
// An axis's grid takes one of the first nine lap colours by its palette index.
constexpr std::size_t grid_colors = 9;
// Keeps the slots of the widgets' point images apart from other cached layers.
constexpr std::uint64_t scatter_layer_tag = 0x5CA7ULL << 48;
// The readout sits 8 design pixels right of and below the hovered point, and at least 8 pixels
// inside the window.
constexpr float readout_offset_dp = 8.0F;
constexpr float readout_window_margin_px = 8.0F;

// The channels of the Y axes in order, at most four.
std::vector<PersistedTelemetryPlotChannel> y_channels_of(const SavedScatterWidget& saved) {
    std::vector<PersistedTelemetryPlotChannel> channels;
    for (const auto& axis : application::records::widgets::upgrade_saved_scatter(saved).y_axes) {
        if (channels.size() == most_scatter_y_axes)
            break;
        channels.push_back(axis.channel);
    }
    return channels;
}

std::optional<telemetry::scripting::Channel> channel_named(const PersistedTelemetryPlotChannel* c) {
    return c ? c->channel : std::nullopt;
}

std::optional<traces::ChannelTrace> trace_of(const PersistedTelemetryPlotChannel* channel,
                                             kui::App& app, traces::TraceEnvironment& env) {
    if (!channel || !channel->channel)
        return std::nullopt;
    return std::optional<traces::ChannelTrace>(std::in_place, trace_record(*channel), true, app,
                                               env);
}

// Whether `trace` draws `channel` as the saved form asks: the same channel, in the same display
// unit and smoothing.
bool draws_alike(const traces::ChannelTrace& trace, const PersistedTelemetryPlotChannel& channel) {
    const traces::PersistedTelemetryPlotChannel drawn = trace.style_snapshot();
    return drawn.channel == channel.channel &&
           drawn.display_unit_override == channel.display_unit_override &&
           drawn.smoothness == channel.smoothness;
}

// `held` stays, in the look of `channel`, when it draws the channel alike; otherwise it becomes
// the channel's new trace.
void keep_or_build(std::optional<traces::ChannelTrace>& held,
                   const PersistedTelemetryPlotChannel* channel, kui::App& app,
                   traces::TraceEnvironment& env) {
    if (held && channel && channel->channel && draws_alike(*held, *channel)) {
        const traces::PersistedTelemetryPlotChannel look = trace_record(*channel);
        held->set_style(look.fill_opacity, look.point_radius, look.line_style, look.show_value);
        return;
    }
    held = trace_of(channel, app, env);
}

// The trace of `held` that draws `channel` alike, taken out of it: the one at `at` first, so
// that of two axes on the same channel each keeps its own; none when no trace draws it.
std::optional<traces::ChannelTrace> take_alike(
    std::vector<std::optional<traces::ChannelTrace>>& held, std::size_t at,
    const PersistedTelemetryPlotChannel& channel) {
    const auto alike = [&](const std::optional<traces::ChannelTrace>& trace) {
        return trace && draws_alike(*trace, channel);
    };
    auto found = at < held.size() && alike(held[at])
                     ? held.begin() + static_cast<std::ptrdiff_t>(at)
                     : std::ranges::find_if(held, alike);
    if (found == held.end())
        return std::nullopt;
    return std::exchange(*found, std::nullopt);
}

ScatterRangeSettings range_settings(const application::records::plot::AxisSettings& axis,
                                    bool may_be_logarithmic) {
    return {.manual_min = axis.min,
            .manual_max = axis.max,
            .auto_min = axis.min_auto,
            .auto_max = axis.max_auto,
            .logarithmic = may_be_logarithmic && axis.logarithmic};
}

// A value's pixel along a span from `from` to `to`: none when the value cannot be placed (not
// finite, not positive on a logarithmic axis, or a range without span).
std::optional<float> axis_pixel(double value, std::pair<double, double> range, float from, float to,
                                bool flipped, bool logarithmic) {
    constexpr double span_epsilon = 2.220446049250313e-16;
    double lo = range.first;
    double hi = range.second;
    if (logarithmic) {
        if (!(value > 0.0 && lo > 0.0 && hi > 0.0))
            return std::nullopt;
        value = std::log(value);
        lo = std::log(lo);
        hi = std::log(hi);
    }
    const double d = hi - lo;
    if (!std::isfinite(d) || !(d > span_epsilon) || !std::isfinite(value))
        return std::nullopt;
    double t = (value - lo) / d;
    if (flipped)
        t = 1.0 - t;
    return from + static_cast<float>(t) * (to - from);
}

std::string trimmed_name(const application::records::plot::AxisSettings& axis) {
    const auto first = axis.name.find_first_not_of(" \t\n\r\f\v");
    return first == std::string::npos ? std::string{} : axis.name.substr(first);
}

// What the hover index was built from: the painted laps with their versions and the ranges.
std::vector<double> hover_index_key(const ScatterFrame& frame) {
    std::vector<double> key = {frame.x_range.first, frame.x_range.second};
    for (const ScatterAxisFrame& axis : frame.y_axes) {
        key.push_back(axis.range.first);
        key.push_back(axis.range.second);
        key.push_back(axis.logarithmic ? 1.0 : 0.0);
    }
    for (const ScatterLap& lap : frame.laps)
        for (const std::uint64_t v :
             {lap.lap, static_cast<std::uint64_t>(lap.axis), lap.versions.x_version,
              lap.versions.y_version, static_cast<std::uint64_t>(lap.background),
              static_cast<std::uint64_t>(lap.samples->size())})
            key.push_back(std::bit_cast<double>(v));
    return key;
}

}  // namespace

void set_scatter_ranges(ScatterFrame& frame, const std::vector<ScatterRangeSettings>& y_settings,
                        const ScatterRangeSettings& x_settings,
                        const std::vector<std::optional<ScatterPointBounds>>& lap_bounds,
                        const std::vector<std::optional<ScatterValueSpan>>& lap_y_ranges) {
    std::optional<DataRange> x_data;
    std::vector<std::optional<DataRange>> y_data(y_settings.size());
    for (std::size_t i = 0; i < frame.laps.size(); ++i) {
        if (const auto& b = lap_bounds[i])
            x_data = x_data ? DataRange{std::min(x_data->low, b->x_min),
                                        std::max(x_data->high, b->x_max)}
                            : DataRange{b->x_min, b->x_max};
        const std::size_t axis = frame.laps[i].axis;
        if (const auto& y = lap_y_ranges[i]; y && axis < y_data.size())
            y_data[axis] = y_data[axis] ? DataRange{std::min(y_data[axis]->low, y->low),
                                                    std::max(y_data[axis]->high, y->high)}
                                        : DataRange{y->low, y->high};
    }
    const DataRange x = scatter_axis_range(x_settings, x_data);
    frame.x_range = {x.low, x.high};
    frame.y_axes.resize(y_settings.size());
    for (std::size_t i = 0; i < y_settings.size(); ++i) {
        const DataRange y = scatter_axis_range(y_settings[i], y_data[i]);
        frame.y_axes[i].range = {y.low, y.high};
        frame.y_axes[i].logarithmic = y_settings[i].logarithmic;
        frame.y_axes[i].shape = scatter_marker_shape(i);
    }
}

void order_scatter_laps(std::vector<ScatterLap>& laps, std::optional<std::uint64_t> highlighted) {
    const auto rank = [&](const ScatterLap& lap) {
        return std::tuple(!lap.background, highlighted && lap.lap == *highlighted, lap.axis);
    };
    std::stable_sort(laps.begin(), laps.end(),
                     [&](const ScatterLap& a, const ScatterLap& b) { return rank(a) < rank(b); });
}

std::optional<kui::Point> scatter_pixel(const ScatterFrame& frame, std::size_t axis,
                                        kui::Bounds area, double x, double y) {
    if (axis >= frame.y_axes.size())
        return std::nullopt;
    const auto& y_axis = frame.y_axes[axis];
    const auto px = axis_pixel(x, frame.x_range, area.left(), area.right(), false, false);
    const auto py =
        axis_pixel(y, y_axis.range, area.top(), area.bottom(), true, y_axis.logarithmic);
    if (!px || !py)
        return std::nullopt;
    return kui::Point{*px, *py};
}

kui::Entity<ScatterView> ScatterView::create(kui::App& app, const SavedScatterWidget& saved) {
    auto entity = app.new_entity<ScatterView>([&](kui::Context<ScatterView>& cx) {
        ScatterView view;
        view.saved_ = saved;
        view.environment_ = std::make_shared<traces::AppTraceEnvironment>(app);
        // The points come from the x channel's trace and each y axis's: a lap's new data draws
        // the scatter again only when one of them draws the lap.
        view.subscriptions_ = observe_lap_state(cx, [](ScatterView& v) {
            std::vector<traces::ChannelTrace*> drawn;
            if (v.x_trace_)
                drawn.push_back(&*v.x_trace_);
            for (YAxis& axis : v.y_axes_)
                if (axis.trace)
                    drawn.push_back(&*axis.trace);
            return drawn;
        });
        release_caches_on_close(cx);
        redraw_on_library_change(view.subscriptions_, cx);
        return view;
    });
    // The script reload lane reaches the scatter's math channels as it reaches a plot's.
    traces::register_channel_owner(app, entity, make_selection_channel_owner(entity.downgrade()));
    return entity;
}

void ScatterView::release_caches_on_close(kui::Context<ScatterView>& cx) {
    release_caches_in_background(cx, [](ScatterView& v) {
        return std::make_tuple(
            std::exchange(v.frame_, std::make_shared<ScatterFrame>()),
            std::exchange(v.snapshot_, std::make_shared<ScatterPaintSnapshot>()));
    });
}

kui::Entity<ScatterView> ScatterView::create_built(
    kui::App& app, const SavedScatterWidget& saved,
    std::shared_ptr<traces::AppTraceEnvironment> environment, std::optional<traces::ChannelTrace> x,
    std::optional<traces::ChannelTrace> y) {
    auto entity = app.new_entity<ScatterView>([&](kui::Context<ScatterView>& cx) {
        ScatterView view;
        view.saved_ = saved;
        view.environment_ = std::move(environment);
        view.rebuild_traces(app);
        // The built traces become the live ones; the empty traces they displace hold nothing.
        if (x && saved.x_channel)
            (void)install_prepared_trace(view.x_trace_, std::move(*x), *saved.x_channel, app,
                                         *view.environment_);
        const auto channels = y_channels_of(saved);
        if (y && !channels.empty() && channels.front().channel)
            (void)install_prepared_trace(view.y_axes_.front().trace, std::move(*y),
                                         channels.front(), app, *view.environment_);
        // The points come from the x channel's trace and each y axis's: a lap's new data draws
        // the scatter again only when one of them draws the lap.
        view.subscriptions_ = observe_lap_state(cx, [](ScatterView& v) {
            std::vector<traces::ChannelTrace*> drawn;
            if (v.x_trace_)
                drawn.push_back(&*v.x_trace_);
            for (YAxis& axis : v.y_axes_)
                if (axis.trace)
                    drawn.push_back(&*axis.trace);
            return drawn;
        });
        release_caches_on_close(cx);
        redraw_on_library_change(view.subscriptions_, cx);
        return view;
    });
    traces::register_channel_owner(app, entity, make_selection_channel_owner(entity.downgrade()));
    return entity;
}

bool ScatterView::visit_listed_trace(std::size_t index,
                                     const std::function<void(traces::ChannelTrace&)>& visit,
                                     kui::Context<ScatterView>& cx) {
    std::vector<std::pair<std::size_t, traces::ChannelTrace*>> listed;
    if (x_trace_)
        listed.emplace_back(0, &*x_trace_);
    for (std::size_t i = 0; i < y_axes_.size(); ++i)
        if (y_axes_[i].trace)
            listed.emplace_back(i + 1, &*y_axes_[i].trace);
    if (index >= listed.size())
        return false;
    const auto [slot, trace] = listed[index];
    const std::uint64_t generation = trace->generation();
    visit(*trace);
    if (trace->generation() == generation)
        return true;
    if (trace->channel())
        keep_reloaded_channel(slot, *trace->channel());
    // Every axis's points pair its values with the X channel's: a new X script changes them all.
    for (std::size_t i = 0; i < y_axes_.size(); ++i)
        if (slot == 0 || slot == i + 1)
            y_axes_[i].forget_points(cx.app());
    if (hover_index_)
        drop_in_background(std::exchange(hover_index_, std::nullopt), cx.app());
    cx.notify();
    if (on_saved_change_)
        on_saved_change_(saved_, cx.app());
    return true;
}

void ScatterView::keep_reloaded_channel(std::size_t slot,
                                        const telemetry::scripting::Channel& channel) {
    if (slot == 0) {
        if (saved_.x_channel)
            saved_.x_channel->channel = channel;
        return;
    }
    if (slot <= saved_.y_axes.size())
        saved_.y_axes[slot - 1].channel.channel = channel;
    if (slot == 1 && saved_.y_channel)
        saved_.y_channel->channel = channel;
}

std::optional<telemetry::CanonicalUnit> ScatterView::slot_quantity(std::size_t slot) const {
    const std::optional<traces::ChannelTrace>* trace = nullptr;
    if (slot == 0)
        trace = &x_trace_;
    else if (slot - 1 < y_axes_.size())
        trace = &y_axes_[slot - 1].trace;
    return trace && *trace ? (*trace)->source_quantity() : std::nullopt;
}

std::optional<telemetry::ConcreteUnit> ScatterView::slot_unit(std::size_t slot) const {
    const std::optional<traces::ChannelTrace>* trace = nullptr;
    if (slot == 0)
        trace = &x_trace_;
    else if (slot - 1 < y_axes_.size())
        trace = &y_axes_[slot - 1].trace;
    if (!trace || !*trace)
        return std::nullopt;
    // Only the selected laps give the unit, the reference lap first: the background laps of a
    // scatter of every lap give none, so with nothing selected the axis has no unit; nor has it
    // for a channel of no quantity.
    for (const traces::TraceLap& lap : environment_->selected_laps())
        if (auto unit = (*trace)->lap_display_unit(lap);
            unit && unit->kind() != telemetry::CanonicalUnit::None)
            return unit;
    return std::nullopt;
}

void ScatterView::set_saved(const SavedScatterWidget& saved) {
    set_saved_landing(saved, std::nullopt);
}

void ScatterView::set_saved_landing(const SavedScatterWidget& saved,
                                    std::optional<std::size_t> landing_slot) {
    const auto before = y_channels_of(saved_);
    const auto after = y_channels_of(saved);
    // The traces draw the channel smoothed and in its display unit: a change of either is a
    // change of what they draw, unless a trace prepared for the new form lands in that slot.
    const auto drawn_alike = [&](const PersistedTelemetryPlotChannel* a,
                                 const PersistedTelemetryPlotChannel* b, std::size_t slot) {
        if (channel_named(a) != channel_named(b))
            return false;
        if (!a || !b || landing_slot == slot)
            return true;
        return a->display_unit_override == b->display_unit_override &&
               a->smoothness == b->smoothness;
    };
    bool channels_changed = !drawn_alike(saved.x_channel ? &*saved.x_channel : nullptr,
                                         saved_.x_channel ? &*saved_.x_channel : nullptr, 0) ||
                            before.size() != after.size();
    for (std::size_t i = 0; !channels_changed && i < after.size(); ++i)
        channels_changed =
            after[i].channel != before[i].channel || !drawn_alike(&after[i], &before[i], i + 1);
    saved_ = saved;
    if (channels_changed)
        traces_built_ = false;
}

void ScatterView::YAxis::forget_points(kui::App& app) {
    struct HeldPoints {
        std::map<std::uint64_t, ScatterLapPoints> entries;
        std::map<std::uint64_t, ThinnedPoints> thinned;
        std::vector<ScatterLayerSet> layer_sets;
    };
    HeldPoints held{.entries = std::exchange(entries, {}),
                    .thinned = std::exchange(thinned, {}),
                    .layer_sets = layers.take_sets()};
    if (!held.entries.empty() || !held.thinned.empty() || !held.layer_sets.empty())
        drop_in_background(std::move(held), app);
}

traces::ChannelTrace ScatterView::install_slot_trace(const SavedScatterWidget& saved,
                                                     std::uint64_t slot,
                                                     traces::ChannelTrace prepared,
                                                     kui::Context<ScatterView>& cx) {
    cx.notify();
    const auto channels = y_channels_of(saved);
    if (slot > channels.size()) {
        saved_ = saved;
        return prepared;
    }
    const PersistedTelemetryPlotChannel* record =
        slot == 0 ? (saved.x_channel ? &*saved.x_channel : nullptr) : &channels[slot - 1];
    set_saved_landing(saved, slot);
    if (!traces_built_ || !record->channel || &prepared.environment() != environment_.get() ||
        (slot > 0 && slot > y_axes_.size())) {
        // The traces are built again from the saved form, its smoothing and unit included.
        traces_built_ = false;
        return prepared;
    }
    if (slot == 0) {
        for (YAxis& axis : y_axes_)
            axis.forget_points(cx.app());
        return install_prepared_trace(x_trace_, std::move(prepared), *record, cx.app(),
                                      *environment_);
    }
    YAxis& axis = y_axes_[slot - 1];
    axis.forget_points(cx.app());
    return install_prepared_trace(axis.trace, std::move(prepared), *record, cx.app(),
                                  *environment_);
}

std::optional<std::array<std::uint8_t, 16>> ScatterView::slot_trace_identity(
    std::uint64_t slot) const {
    const auto upgraded = application::records::widgets::upgrade_saved_scatter(saved_);
    const std::optional<traces::ChannelTrace>* trace = nullptr;
    std::optional<std::array<std::uint8_t, 16>> saved;
    if (slot == 0) {
        trace = &x_trace_;
        if (upgraded.x_channel)
            saved = upgraded.x_channel->id.bytes;
    } else {
        if (slot - 1 >= upgraded.y_axes.size())
            return std::nullopt;
        saved = upgraded.y_axes[slot - 1].channel.id.bytes;
        if (slot - 1 < y_axes_.size())
            trace = &y_axes_[slot - 1].trace;
    }
    if (traces_built_ && trace && *trace)
        return (*trace)->id();
    return saved;
}

void ScatterView::rebuild_traces(kui::App& app) {
    keep_or_build(x_trace_, saved_.x_channel ? &*saved_.x_channel : nullptr, app, *environment_);
    const auto channels = y_channels_of(saved_);
    // The axes' traces and their layers' pending builds go on this thread; the points, layer sets
    // and hover index they held, every lap's on a long outing, are freed on a background one.
    for (YAxis& axis : y_axes_)
        axis.forget_points(app);
    if (hover_index_)
        drop_in_background(std::exchange(hover_index_, std::nullopt), app);
    // Each axis takes the trace that already draws its channel, wherever it stood, so an axis
    // left as it was, or moved up past a removed one, keeps the laps it has loaded; the others
    // get new traces, and the traces no axis takes go.
    std::vector<std::optional<traces::ChannelTrace>> held;
    for (YAxis& axis : y_axes_)
        held.push_back(std::move(axis.trace));
    std::vector<YAxis> rows(channels.size());
    for (std::size_t i = 0; i < channels.size(); ++i) {
        rows[i].trace = take_alike(held, i, channels[i]);
        keep_or_build(rows[i].trace, &channels[i], app, *environment_);
    }
    y_axes_ = std::move(rows);
    traces_built_ = true;
}

// Every trace draws the laps the widget draws, so that with "all" the laps of the enabled
// outings have series.
void ScatterView::sync_trace_choices() {
    const auto sync = [&](std::optional<traces::ChannelTrace>& trace) {
        if (!trace || trace->suspended())
            return;
        const auto laps =
            saved_.laps == DrawnLaps::all ? traces::DrawnLaps::All : traces::DrawnLaps::Selected;
        if (trace->laps() != laps)
            trace->set_laps(laps);
        (void)trace->sync_extra_laps();  // a replaced list is drawn from the next refresh
        trace->refresh_unless_gated();
    };
    sync(x_trace_);
    for (YAxis& axis : y_axes_)
        sync(axis.trace);
}

void ScatterView::refresh_entry(YAxis& axis, const traces::TraceLap& lap, ScatterLap& drawn) {
    std::optional<ScatterLapPoints> held;
    if (auto node = axis.entries.extract(lap.identity))
        held = std::move(node.mapped());
    const ScatterLapRefresh refreshed = refresh_lap_points(held, *x_trace_, *axis.trace, lap);
    if (!held)
        return;
    LapPointEntry& entry =
        axis.entries.insert_or_assign(lap.identity, std::move(*held)).first->second.entry;
    // The entry's changed points are left marked for the point layers, which take them.
    ThinnedPoints& thinned = axis.thinned[lap.identity];
    if (!thinned.samples || refreshed == ScatterLapRefresh::whole || thinned.key != entry.key)
        thinned = {.key = entry.key,
                   .samples = std::make_shared<const std::vector<ScatterSample>>(
                       thin_points(entry.points(), scatter_lap_point_budget(drawn.background)))};
    drawn.versions = entry.key;
    drawn.samples = thinned.samples;
}

namespace {

// Places a lap's layer on the background executor; the widget draws again once it is placed.
ScatterBuildSpawner layer_build_spawner(kui::WeakEntity<ScatterView> view, kui::App& app) {
    using Result = ScatterGeometryBuild::Result;
    return [view, &app](ScatterGeometryBuild job, std::shared_ptr<std::optional<Result>> out) {
        // The job is made whole before the coroutine awaits it: it owns its copies.
        std::function<Result()> work = [job = std::move(job)] { return job.run(); };
        return app.foreground().spawn([view, &app, work = std::move(work), out]() mutable {
            return
                [](kui::WeakEntity<ScatterView> widget, std::function<Result()> placing,
                   std::shared_ptr<std::optional<Result>> result, kui::App& a) -> kui::Task<void> {
                    *result = co_await a.background().compute(std::move(placing));
                    (void)a.update(widget,
                                   [](ScatterView&, kui::Context<ScatterView>& c) { c.notify(); });
                }(view, std::move(work), out, app);
        });
    };
}

}  // namespace

void ScatterView::update_point_layers(kui::Window& window, kui::Context<ScatterView>& cx) {
    // Before the first paint there is no plot area to place points in; the paint that finds one
    // asks for the frame that places them.
    const kui::Bounds area = snapshot_->area;
    if (!(area.size.width > 0.0F) || !(area.size.height > 0.0F))
        return;
    const ScatterPaintStyle style = scatter_paint_style(saved_, window.rem_size());
    const ScatterBuildSpawner spawn = layer_build_spawner(cx.weak_entity(), cx.app());
    bool moved_on = false;
    for (std::size_t a = 0; a < y_axes_.size() && a < frame_->y_axes.size(); ++a) {
        YAxis& axis = y_axes_[a];
        ScatterAxisFrame& painted = frame_->y_axes[a];
        std::vector<ScatterLayerLap> laps;
        for (const ScatterLap& lap : frame_->laps) {
            const auto entry = axis.entries.find(lap.lap);
            if (lap.axis == a && entry != axis.entries.end())
                laps.push_back({.lap = lap.lap,
                                .record = {.versions = lap.versions,
                                           .colour = lap.colour,
                                           .background = lap.background},
                                .entry = &entry->second.entry});
        }
        // The plot area is the last paint's: a new size is taken up by the next frame.
        const ScatterLayerInputs next{.bounds = area,
                                      .x_range = frame_->x_range,
                                      .y_range = painted.range,
                                      .scale = window.scale_factor(),
                                      .rem = window.rem_size(),
                                      .point_radius = style.point_radius,
                                      .shape = painted.shape,
                                      .logarithmic = painted.logarithmic};
        bool axis_moved_on = false;
        // The paint moves the shown set from its own inputs, its plot area included, so those
        // are handed over rather than the ones update returns with the new area.
        (void)axis.layers.update(laps, next, spawn, axis_moved_on);
        moved_on = moved_on || axis_moved_on;
        const ScatterLayerSet* shown = axis.layers.shown();
        if (shown == nullptr)
            continue;
        painted.layer_inputs = shown->inputs;
        for (ScatterLap& lap : frame_->laps)
            if (const auto layer = shown->layers.find(lap.lap);
                lap.axis == a && layer != shown->layers.end())
                lap.batches = layer->second.batches;
    }
    // The layers were placed for older inputs: the next frame moves them on.
    if (moved_on)
        cx.app().defer([view = cx.weak_entity()](kui::App& app) {
            (void)app.update(view, [](ScatterView&, kui::Context<ScatterView>& c) { c.notify(); });
        });
}

std::shared_ptr<ScatterFrame> ScatterView::build_frame(const kui::App& app) {
    auto frame = std::make_shared<ScatterFrame>();
    const auto upgraded = application::records::widgets::upgrade_saved_scatter(saved_);
    std::vector<ScatterRangeSettings> y_settings;
    for (std::size_t i = 0; i < y_axes_.size() && i < upgraded.y_axes.size(); ++i)
        y_settings.push_back(range_settings(upgraded.y_axes[i].axis, true));
    std::vector<std::optional<ScatterPointBounds>> bounds;
    std::vector<std::optional<ScatterValueSpan>> y_ranges;
    if (x_trace_) {
        sync_trace_choices();
        const SelectedLaps& laps = app.global<SelectedLapsEntity>().entity.read(app);
        const CursorState& cursor = app.global<CursorEntity>().entity.read(app);
        const telemetry::LapAxis lap_axis = environment_->x_axis();
        struct Record {
            traces::TraceLap lap;
            kui::Hsla colour;
            bool background;
        };
        std::vector<Record> records;
        std::unordered_set<std::uint64_t> selected;
        const bool color_by_lap = saved_.color_by == application::records::widgets::ColorBy::lap;
        for (const traces::TraceLap& lap : environment_->selected_laps()) {
            selected.insert(lap.identity);
            if (const SelectedLapEntry* entry = laps.find(lap.identity))
                records.push_back({lap, trace_color(laps, entry->lap, color_by_lap), false});
        }
        if (saved_.laps == DrawnLaps::all)
            for (const traces::TraceLap& lap : x_trace_->extra_laps())
                if (!selected.contains(lap.identity))
                    records.push_back(
                        {lap, unshown_lap_color(laps, environment_->outing_of(lap), color_by_lap),
                         true});
        // A channel's copy of a library script that no longer loads would place the points
        // where the file put them before: an axis of it draws none, and with the X channel no
        // axis does. Their points wait for the script to load again.
        const bool x_fails = library_script_failure(x_trace_->channel(), app).has_value();
        for (std::size_t a = 0; a < y_axes_.size() && a < y_settings.size(); ++a) {
            YAxis& axis = y_axes_[a];
            if (!axis.trace || x_fails || library_script_failure(axis.trace->channel(), app))
                continue;
            std::unordered_set<std::uint64_t> kept;
            for (const Record& record : records) {
                ScatterLap drawn{.axis = a,
                                 .lap = record.lap.identity,
                                 .colour = record.colour,
                                 .background = record.background,
                                 .current = std::nullopt};
                refresh_entry(axis, record.lap, drawn);
                const auto entry = axis.entries.find(record.lap.identity);
                if (entry == axis.entries.end())
                    continue;
                kept.insert(record.lap.identity);
                if (!record.background) {
                    const auto cx = x_trace_->lap_value_at(record.lap, cursor.value, lap_axis);
                    const auto cy = axis.trace->lap_value_at(record.lap, cursor.value, lap_axis);
                    if (cx && cy)
                        drawn.current = ScatterSample{0.0, *cx, *cy};
                }
                bounds.push_back(entry->second.entry.bounds());
                y_ranges.push_back(entry->second.entry.y_range(y_settings[a].logarithmic));
                frame->laps.push_back(std::move(drawn));
            }
            std::erase_if(axis.entries, [&](const auto& e) { return !kept.contains(e.first); });
            std::erase_if(axis.thinned, [&](const auto& e) { return !kept.contains(e.first); });
        }
    }
    set_scatter_ranges(*frame, y_settings, range_settings(upgraded.x_axis, false), bounds,
                       y_ranges);
    name_scatter_axes(*frame, upgraded);
    const SelectedLaps& laps = app.global<SelectedLapsEntity>().entity.read(app);
    const auto highlighted = highlighted_lap(laps);
    order_scatter_laps(
        frame->laps, highlighted ? std::optional<std::uint64_t>(highlighted->id()) : std::nullopt);
    return frame;
}

void ScatterView::name_scatter_axes(
    ScatterFrame& frame,
    const application::records::widgets::PersistedScatterWidget& upgraded) const {
    const auto values_on = [](const application::records::plot::AxisSettings& axis) {
        return axis.axis_values &&
               axis.show_grid == application::records::plot::ShowAxisGrid::ShowGrid;
    };
    const auto channel_label = [](const std::optional<traces::ChannelTrace>& trace) {
        return trace && trace->channel() ? std::optional(trace->channel()->label()) : std::nullopt;
    };
    const auto unit_of = [](const std::optional<traces::ChannelTrace>& trace) {
        return trace && trace->channel() ? trace->display_unit_label() : std::string{};
    };
    const auto& lap_colors = design::visualization_tokens().lap_colors;
    const std::span<const kui::Hsla> grid_palette(
        lap_colors.data(), std::min<std::size_t>(lap_colors.size(), grid_colors));
    // Reference lines are placed in the unit each axis's channel is shown in.
    frame.x_chart = scatter_chart_settings(upgraded.x_axis, slot_unit(0), grid_palette);
    frame.x_values_on = values_on(upgraded.x_axis);
    if (const auto label = channel_label(x_trace_); label || !trimmed_name(upgraded.x_axis).empty())
        frame.x_name = scatter_legend_label(upgraded.x_axis.name, label, unit_of(x_trace_), 0, 0);
    for (std::size_t i = 0; i < frame.y_axes.size() && i < upgraded.y_axes.size(); ++i) {
        const auto& axis = upgraded.y_axes[i].axis;
        frame.y_axes[i].values_on = values_on(axis);
        frame.y_axes[i].chart = scatter_chart_settings(axis, slot_unit(i + 1), grid_palette);
        frame.y_axes[i].name = scatter_legend_label(axis.name, channel_label(y_axes_[i].trace),
                                                    unit_of(y_axes_[i].trace), 0, i);
    }
}

std::optional<ScatterHover> ScatterView::hover_test(float rem) {
    const auto& snapshot = *snapshot_;
    if (!pointer_ || !snapshot.frame)
        return std::nullopt;
    const kui::Bounds area = snapshot.area;
    const kui::Point p = *pointer_;
    if (!(p.x >= area.left() && p.x < area.right() && p.y >= area.top() && p.y < area.bottom()))
        return std::nullopt;
    const float r = rem * hit_radius_per_rem;
    const float cell = std::max(r, 1.0F);
    const ScatterFrame& frame = *snapshot.frame;
    auto key = hover_index_key(frame);
    if (!hover_index_ || hover_index_->area != area || hover_index_->cell != cell ||
        !std::ranges::equal(hover_index_->key, key, [](double a, double b) {
            return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
        })) {
        std::vector<HoverGridPoint> points;
        std::vector<std::pair<double, double>> values;
        for (std::size_t k = 0; k < frame.laps.size(); ++k) {
            for (const ScatterSample& s : *frame.laps[k].samples) {
                const auto at = scatter_pixel(frame, frame.laps[k].axis, area, s.x, s.y);
                if (!at)
                    continue;
                points.push_back({{at->x, at->y}, static_cast<std::uint32_t>(k)});
                values.emplace_back(s.x, s.y);
            }
        }
        hover_index_ = HoverIndex{.area = area,
                                  .key = std::move(key),
                                  .cell = cell,
                                  .values = std::move(values),
                                  .grid = ScatterHoverGrid::build(
                                      {area.left(), area.top(), area.size.width, area.size.height},
                                      cell, std::move(points))};
    }
    const auto best = hover_index_->grid.nearest(
        p.x, p.y, r, [&](std::uint32_t item) { return frame.laps[item].background; });
    if (!best)
        return std::nullopt;
    const HoverGridPoint& point = hover_index_->grid.points()[*best];
    const ScatterLap& lap = frame.laps[point.item];
    return ScatterHover{.lap = lap.lap,
                        .axis = lap.axis,
                        .colour = lap.colour,
                        .x = hover_index_->values[*best].first,
                        .y = hover_index_->values[*best].second,
                        .position = {point.position.x, point.position.y},
                        .background = lap.background};
}

bool ScatterView::set_pointer_position(std::optional<kui::Point> position, float rem) {
    if (position == pointer_)
        return false;
    pointer_ = position;
    return retest_hover(rem);
}

bool ScatterView::retest_hover(float rem) {
    auto hovered = hover_test(rem);
    if (hovered == hover_)
        return false;
    hover_ = std::move(hovered);
    return true;
}

std::vector<ScatterTooltipEntry> ScatterView::hover_entries() const {
    std::vector<ScatterTooltipEntry> entries;
    if (!hover_ || hover_->axis >= y_axes_.size())
        return entries;
    const auto entry = [](const std::optional<traces::ChannelTrace>& trace, double value) {
        ScatterTooltipEntry e{.value = value};
        if (!trace || !trace->channel())
            return e;
        e.label = trace->channel()->label();
        e.decimals = traces::display_precision(*trace->channel(), value);
        e.unit_text = trace->display_unit_label();
        return e;
    };
    entries.push_back(entry(x_trace_, hover_->x));
    entries.push_back(entry(y_axes_[hover_->axis].trace, hover_->y));
    return entries;
}

std::optional<std::string> ScatterView::hover_title() const {
    if (!hover_ || !environment_)
        return std::nullopt;
    return environment_->lap_title(hover_->lap);
}

// The readout of the hovered point, beside it and above everything else, kept inside the
// window: a dot in the lap's colour with the lap's title, then the X and the Y row.
std::optional<kui::AnyElement> ScatterView::hover_readout(float rem) const {
    const auto entries = hover_entries();
    if (entries.empty() || !entries.front().label)
        return std::nullopt;
    const float dp = rem / 14.0F;
    auto title = kui::div();
    design::apply_type_spec(std::move(title), design::TypeRole::L2);
    title.text_color(design::design_color("support"))
        .child(kui::text(kui::SharedString(hover_title().value_or(""))));
    auto heading = kui::div();
    heading.flex()
        .flex_row()
        .items_center()
        .gap(kui::px(6.0F * dp))
        .child(kui::div()
                   .w(kui::px(6.0F * dp))
                   .h(kui::px(6.0F * dp))
                   .rounded(kui::px(3.0F * dp))
                   .bg(hover_->colour))
        .child(std::move(title));
    auto readout = kui::div();
    readout.flex()
        .flex_col()
        .gap(kui::px(4.0F * dp))
        .p(kui::px(design::design_geometry("tooltip_padding") * rem))
        .rounded(kui::px(design::design_geometry("radius") * rem))
        .bg(design::design_color("panel"))
        .border(kui::px(dp))
        .border_color(design::design_color("border"))
        .shadow(design::design_floating_shadow(rem))
        .child(std::move(heading))
        .child(scatter_tooltip_rows(entries, kui::px(4.0F * dp)));
    const kui::Point at{hover_->position.x + readout_offset_dp * dp,
                        hover_->position.y + readout_offset_dp * dp};
    return kui::into_any(
        kui::deferred(
            kui::anchored().position(at).margin(readout_window_margin_px).child(std::move(readout)))
            .priority(1));
}

kui::AnyElement ScatterView::render(kui::Window& window, kui::Context<ScatterView>& cx) {
    if (!traces_built_) {
        const auto gate = ShownPageGate::of_view(cx.entity_id(), cx.app());
        rebuild_traces(cx.app());
        // Traces built while drawing take no page's mark: they take their page's after this.
        defer_page_gate_refresh(cx.entity_id(), cx.app());
    }
    frame_ = build_frame(cx.app());
    update_point_layers(window, cx);
    auto snapshot = std::make_shared<ScatterPaintSnapshot>(*snapshot_);
    snapshot_ = snapshot;
    const kui::WeakEntity<ScatterView> weak = cx.weak_entity();
    // Points that move under a resting pointer (new data, other ranges) change what it hovers.
    snapshot->after_paint = nullptr;
    if (pointer_)
        snapshot->after_paint = [weak, rem = window.rem_size()](kui::App& a) {
            (void)a.update(weak, [&](ScatterView& view, kui::Context<ScatterView>& c) {
                if (view.retest_hover(rem))
                    c.notify();
            });
        };
    ScatterPaintStyle style = scatter_paint_style(saved_, window.rem_size());
    style.layer_slot = scatter_layer_tag ^ cx.entity_id();
    auto graph = kui::div();
    graph.id(kui::ElementId(kui::SharedString("scatter-graph"), cx.entity_id()))
        .relative_position()
        .flex_1()
        .w_full()
        .min_h(kui::px(0))
        .overflow_hidden()
        .child(scatter_canvas(frame_, hover_, snapshot, style).size_full())
        .on_mouse_move([weak](const kui::MouseMoveEvent& event, kui::Window& w, kui::App& a) {
            const auto at = event.pressed_button || event.left_window()
                                ? std::nullopt
                                : std::optional<kui::Point>(event.position);
            (void)a.update(weak, [&](ScatterView& view, kui::Context<ScatterView>& c) {
                if (view.set_pointer_position(at, w.rem_size()))
                    c.notify();
            });
        })
        .on_hover([weak](bool hovered, kui::Window& w, kui::App& a) {
            if (hovered)
                return;
            (void)a.update(weak, [&](ScatterView& view, kui::Context<ScatterView>& c) {
                if (view.set_pointer_position(std::nullopt, w.rem_size()))
                    c.notify();
            });
        });
    if (auto readout = hover_readout(window.rem_size()))
        graph.child(std::move(*readout));
    // The title and the drag handle are the page widget's header, drawn above this view.
    return kui::into_any(
        kui::div()
            .id(kui::ElementId(kui::SharedString("scatter-widget"), cx.entity_id()))
            .flex()
            .flex_col()
            .size_full()
            .child(std::move(graph)));
}

}  // namespace kelvanor::desk::widgets
