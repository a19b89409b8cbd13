/*
 * Pairs two telemetry channels sample by sample over the selected laps and draws the pairs as a
 * scatter plot. Each render builds the X and Y traces anew if traces_built_ is false, then makes a
 * fresh frame from them and hands it to the canvas. set_saved and install_slot_trace replace the
 * saved form and decide whether the live traces survive; clearing traces_built_ is how they ask
 * the next render for a rebuild. Both traces have to read through the same environment_, which
 * also supplies the laps and the axis for the frame.
 */
#include "kelvanor-desk/widgets/scatter_view.hpp"

#include <algorithm>
#include <cmath>

#include "kelvanor-desk/widgets/scatter_painting.hpp"
#include "kelvanor-desk/widgets/widget_channels.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/text_element.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk::widgets {

namespace {

namespace design = orsolt::ui::design;
using application::records::plot::PersistedTelemetryPlotChannel;

// The Y channel: the first Y axis's, or the older single channel.
const PersistedTelemetryPlotChannel* y_channel_of(const SavedScatterWidget& saved) {
    // The pointer returned reaches into `saved`, so it holds only until that record is reassigned
    // or destroyed. When there are Y axes the single channel is ignored, even if the first axis
    // has no channel set.
    if (!saved.y_axes.empty())
        return &saved.y_axes.front().channel;
    return saved.y_channel ? &*saved.y_channel : nullptr;
}

std::optional<traces::ChannelTrace> trace_of(const PersistedTelemetryPlotChannel* channel,
                                             kui::App& app, traces::TraceEnvironment& env) {
    // A record can exist without naming a channel; that counts as no trace, just like a missing
    // record.
    if (!channel || !channel->channel)
        return std::nullopt;
    return std::optional<traces::ChannelTrace>(std::in_place, trace_record(*channel), true, app,
                                               env);
}

}  // namespace

// Walks both sample lists once, side by side, and keeps the sample numbers found in both. This
// relies on each list being in ascending order, since j never moves back. With x at 10, 20, 30 and
// y at 20, 25, 30 the result holds 20 and 30. A sample number repeated in x pairs with the same y
// each time; one repeated in y gives only its first value.
std::vector<ScatterSample> pair_series(const traces::LapSeries& x, const traces::LapSeries& y) {
    const auto& x_samples = x.point_samples();
    const auto& y_samples = y.point_samples();
    std::vector<ScatterSample> out;
    std::size_t j = 0;
    for (std::size_t i = 0; i < x_samples.size(); ++i) {
        while (j < y_samples.size() && y_samples[j] < x_samples[i])
            ++j;
        // With y used up, no later and therefore larger x sample can find a partner.
        if (j == y_samples.size())
            break;
        if (y_samples[j] != x_samples[i])
            continue;
        const double xv = x.points()[i].second;
        const double yv = y.points()[j].second;
        // A NaN or infinite value would spoil the minimum and maximum that scatter_range takes
        // from these samples, so the whole pair is dropped.
        if (std::isfinite(xv) && std::isfinite(yv))
            out.push_back({static_cast<double>(x_samples[i]), xv, yv});
    }
    return out;
}

// Each end is chosen on its own: an automatic end follows the data, a fixed end keeps its saved
// value, and without data both keep the saved ones. The result is finite at the low end and never
// empty: values 3 and 3 with both ends automatic give low = high = 3 and so 2.5 to 3.5.
std::pair<double, double> scatter_range(double saved_min, double saved_max, bool min_auto,
                                        bool max_auto, const std::vector<double>& values) {
    double low = saved_min;
    double high = saved_max;
    if ((min_auto || max_auto) && !values.empty()) {
        const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
        if (min_auto)
            low = *lo;
        if (max_auto)
            high = *hi;
    }
    // Low is settled first because the fallback range below is centred on it.
    if (!std::isfinite(low))
        low = 0.0;
    // Written as a negated comparison so that equal and reversed ends are both caught: a saved 10
    // to 2 becomes 9.5 to 10.5.
    if (!std::isfinite(high) || !(high > low))
        return {low - 0.5, low + 0.5};
    return {low, high};
}

// Makes no traces here; that work is left to render, which does it when it finds traces_built_
// false.
kui::Entity<ScatterView> ScatterView::create(kui::App& app, const SavedScatterWidget& saved) {
    return app.new_entity<ScatterView>([&](kui::Context<ScatterView>& cx) {
        ScatterView view;
        view.saved_ = saved;
        view.environment_ = std::make_shared<traces::AppTraceEnvironment>(app);
        view.subscriptions_ = observe_lap_state(cx);
        return view;
    });
}

kui::Entity<ScatterView> ScatterView::create_built(
    kui::App& app, const SavedScatterWidget& saved,
    std::shared_ptr<traces::AppTraceEnvironment> environment, std::optional<traces::ChannelTrace> x,
    std::optional<traces::ChannelTrace> y) {
    return app.new_entity<ScatterView>([&](kui::Context<ScatterView>& cx) {
        ScatterView view;
        view.saved_ = saved;
        // The environment has to be in place before the traces are installed, because both
        // installs below dereference view.environment_.
        view.environment_ = std::move(environment);
        // The built traces become the live ones; the empty traces they displace hold nothing.
        if (x && saved.x_channel)
            (void)install_prepared_trace(view.x_trace_, std::move(*x), *saved.x_channel, app,
                                         *view.environment_);
        if (const auto* y_channel = y_channel_of(saved); y && y_channel)
            (void)install_prepared_trace(view.y_trace_, std::move(*y), *y_channel, app,
                                         *view.environment_);
        // Keeps the first render from replacing the installed traces. It also covers a trace that
        // was not given, which then stays empty until the flag is cleared.
        view.traces_built_ = true;
        view.subscriptions_ = observe_lap_state(cx);
        return view;
    });
}

void ScatterView::set_saved(const SavedScatterWidget& saved) {
    // `before` points into saved_, so the comparison must be finished before saved_ is assigned. A
    // change that leaves both channels alone, such as a new axis range, keeps the live traces and
    // shows up in the next frame.
    const auto* before = y_channel_of(saved_);
    const auto* after = y_channel_of(saved);
    const bool channels_changed =
        (saved.x_channel ? saved.x_channel->channel : std::nullopt) !=
            (saved_.x_channel ? saved_.x_channel->channel : std::nullopt) ||
        (after ? after->channel : std::nullopt) != (before ? before->channel : std::nullopt);
    saved_ = saved;
    if (channels_changed)
        traces_built_ = false;
}

void ScatterView::set_slot_channel(std::size_t slot,
                                   const std::optional<PersistedTelemetryPlotChannel>& record,
                                   kui::Context<ScatterView>& cx) {
    // The change is tried on a copy, so a slot that is refused leaves saved_ untouched and causes
    // no redraw.
    SavedScatterWidget saved = saved_;
    if (!set_scatter_slot_channel(saved, slot, record))
        return;
    set_saved(saved);
    cx.notify();
}

// Slot 0 is X and slot 1 the first Y channel. The caller gets back the trace that is not in use:
// `prepared` itself when it was not installed, otherwise what install_prepared_trace returns for
// the one displaced.
traces::ChannelTrace ScatterView::install_slot_trace(const SavedScatterWidget& saved,
                                                     std::uint64_t slot,
                                                     traces::ChannelTrace prepared,
                                                     kui::Context<ScatterView>& cx) {
    cx.notify();
    if (slot > 1) {
        // Only the X channel and the first Y channel are drawn.
        saved_ = saved;
        return prepared;
    }
    // The record is taken from the `saved` argument and not from saved_, which is assigned before
    // the record is used.
    const PersistedTelemetryPlotChannel* record =
        slot == 0 ? (saved.x_channel ? &*saved.x_channel : nullptr) : y_channel_of(saved);
    // Environments are compared by address: a trace built on another one would not follow this
    // view's laps and axis.
    if (!traces_built_ || !record || !record->channel ||
        &prepared.environment() != environment_.get()) {
        // The traces are built again from the saved form, its smoothing and unit included.
        saved_ = saved;
        traces_built_ = false;
        return prepared;
    }
    saved_ = saved;
    return install_prepared_trace(slot == 0 ? x_trace_ : y_trace_, std::move(prepared), *record,
                                  cx.app(), *environment_);
}

// Replaces both traces, whichever channel changed. A slot without a channel becomes empty, and
// build_frame then draws no laps.
void ScatterView::rebuild_traces(kui::App& app) {
    x_trace_ = trace_of(saved_.x_channel ? &*saved_.x_channel : nullptr, app, *environment_);
    y_trace_ = trace_of(y_channel_of(saved_), app, *environment_);
    traces_built_ = true;
}

std::shared_ptr<ScatterFrame> ScatterView::build_frame(const kui::App& app) {
    auto frame = std::make_shared<ScatterFrame>();
    if (!x_trace_ || !y_trace_)
        return frame;
    // Both traces are refreshed before the loop, which reads their series and cursor values lap by
    // lap.
    x_trace_->refresh_unless_gated();
    y_trace_->refresh_unless_gated();
    const SelectedLaps& laps = app.global<SelectedLapsEntity>().entity.read(app);
    const CursorState& cursor = app.global<CursorEntity>().entity.read(app);
    const telemetry::LapAxis axis = environment_->x_axis();
    std::vector<double> xs;
    std::vector<double> ys;
    for (const traces::TraceLap& lap : environment_->selected_laps()) {
        const SelectedLapEntry* entry = laps.find(lap.identity);
        const traces::LapSeries* x = x_trace_->lap_series(lap);
        const traces::LapSeries* y = y_trace_->lap_series(lap);
        // A lap needs its selection entry for the colour and a series from both traces; one that
        // lacks any of these is left out while the others are still drawn.
        if (!entry || !x || !y)
            continue;
        ScatterLap drawn{.colour = trace_color(laps, entry->lap, true),
                         .samples = pair_series(*x, *y),
                         .current = std::nullopt};
        const auto cx = x_trace_->lap_value_at(lap, cursor.value, axis);
        const auto cy = y_trace_->lap_value_at(lap, cursor.value, axis);
        // The cursor's point needs both values. Its sample number is just 0, as it is not one of
        // the paired samples, and it has no part in the automatic ranges.
        if (cx && cy)
            drawn.current = ScatterSample{0.0, *cx, *cy};
        // Values of all drawn laps are pooled so that they share one scale; they are read before
        // `drawn` is moved into the frame.
        for (const ScatterSample& s : drawn.samples) {
            xs.push_back(s.x);
            ys.push_back(s.y);
        }
        frame->laps.push_back(std::move(drawn));
    }
    // Older scatters keep their ranges in widget-level keys; the upgraded form
    // has them on the axes, whichever way the widget was saved.
    const auto upgraded = application::records::widgets::upgrade_saved_scatter(saved_);
    const auto& x_axis = upgraded.x_axis;
    // front() depends on the upgraded form having at least one Y axis.
    const auto& y_axis = upgraded.y_axes.front().axis;
    frame->x_range = scatter_range(x_axis.min, x_axis.max, x_axis.min_auto, x_axis.max_auto, xs);
    frame->y_range = scatter_range(y_axis.min, y_axis.max, y_axis.min_auto, y_axis.max_auto, ys);
    return frame;
}

kui::AnyElement ScatterView::render(kui::Window& window, kui::Context<ScatterView>& cx) {
    // Must come before build_frame, which only reads the traces and returns an empty frame if
    // either is absent.
    if (!traces_built_)
        rebuild_traces(cx.app());
    frame_ = build_frame(cx.app());
    // The title and the drag handle are the page widget's header, drawn above this view.
    return kui::into_any(
        kui::div()
            .id(kui::ElementId(kui::SharedString("scatter-widget"), cx.entity_id()))
            .flex()
            .flex_col()
            .size_full()
            .child(kui::div()
                       .relative_position()
                       .flex_1()
                       .w_full()
                       .min_h(kui::px(0))
                       .overflow_hidden()
                       .child(scatter_canvas(frame_, scatter_paint_style(saved_, window.rem_size()))
                                  .size_full())));
}

}  // namespace kelvanor::desk::widgets
