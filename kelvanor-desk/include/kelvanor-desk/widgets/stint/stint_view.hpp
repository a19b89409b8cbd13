#pragma once
// The stint widget drawn in a widget row: the chosen channels over every lap of every enabled
// outing, either as their traces laid end to end (`trace`) or as one value per lap against the
// lap number (`per_lap`), over up to four value axes. "No channel" or "No laps" shows when there
// is nothing to draw.
//
// A view entity of the UI thread. It follows the lap selection, the cursor and the lap data; its
// channel traces are handed the stint's laps again only when the laps change.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/records/widgets/persisted_widget_records.hpp"
#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/traces/channel_trace.hpp"
#include "kelvanor-desk/page/app_trace_environment.hpp"
#include "kelvanor-desk/widgets/scatter_axis_charts.hpp"
#include "kelvanor-desk/widgets/stint/stint_navigation.hpp"
#include "kelvanor-desk/widgets/stint/stint_per_lap.hpp"
#include "kelvanor-desk/widgets/stint/stint_scales.hpp"
#include "kelvanor-desk/widgets/stint/stint_trace_caches.hpp"
#include "kelvanor-desk/widgets/table_script_cells.hpp"
#include "telemetry-lib/aggregation/timed_sample.hpp"
#include "telemetry-lib/scripting/aggregation/scripted_aggregation.hpp"
#include "ui-framework/app.hpp"
#include "ui-framework/canvas.hpp"
#include "ui-framework/element.hpp"
#include "ui-framework/subscription.hpp"

namespace kelvanor::desk::widgets {

using application::records::widgets::PersistedStintWidget;

// One lap as the frame draws it: where it lies, how it is coloured, and per series pair its
// points (lap-local x) in the trace view.
struct StintDrawnLap {
    desk::LapHandle handle{};
    StintLapSpan span{};
    kui::Hsla colour{};  // by the widget's colouring: its traces and hover marker
    // A shown lap's own colour, whatever the colouring: its band, cursor line and label.
    kui::Hsla shown_colour{};
    bool shown = false;
    double cursor_origin = 0.0;
    std::optional<std::string> label{};
    std::vector<traces::PointsSnapshot> points{};  // trace view only
};

// A channel of the widget by its axis and its place on the axis.
struct StintSeriesPair {
    std::size_t axis = 0;
    std::size_t channel = 0;
};

// How a hovered value of one series is written: in its channel's precision and display unit;
// no channel writes no value.
struct StintValueFormat {
    std::optional<telemetry::scripting::Channel> channel{};
    std::string unit{};
};

struct StintFrame {
    application::records::widgets::StintShow show{};
    std::optional<std::string> message{};
    std::vector<application::records::plot::AxisSettings> axes{};
    std::vector<StintSeriesPair> pairs{};
    std::vector<StintValueFormat> value_formats{};  // one per pair
    std::vector<std::vector<StintDrawnLap>> groups{};
    std::vector<kui::Hsla> group_line_colours{};  // the per-lap chart's line per outing
    telemetry::LapAxis x_axis = telemetry::LapAxis::Time;
    bool track_slots = false;
    bool imperial = false;  // distances in miles
    std::optional<StintRange> full_range{};
    double cursor = 0.0;
    // The displayed range of each axis, from the data of the whole stint.
    std::vector<std::optional<StintRange>> axis_ranges{};
    // Each axis's grid, step, grid colour, reference lines (in the unit its channel is shown in)
    // and whether its values are written, read from its settings.
    std::vector<ScatterChartSettings> axis_charts{};
    // The symbol of each axis's unit, written after its last value label; empty for none.
    std::vector<std::string> axis_units{};
    StintPerLapChart chart{};  // per-lap view only
    // The zoomed or panned window of the trace view; none for the whole stint.
    std::optional<StintRange> view_window{};
    // Where the trace paint put the graph, for the pointer's navigation; none before it drew.
    std::shared_ptr<std::optional<StintTraceGeometry>> geometry{};
    // The pointer over the graph, and the lap under it as the last paint found it.
    std::optional<kui::Point> pointer{};
    std::shared_ptr<std::optional<desk::LapHandle>> hovered{};
    // The trace view's prepared traces and decimations, kept by the view between frames.
    std::shared_ptr<StintTraceCaches> caches{};
};

class StintView {
  public:
    static kui::Entity<StintView> create(kui::App& app, const PersistedStintWidget& saved);

    // The saved form the view draws; kept in step by the widget that owns the view.
    void set_saved(const PersistedStintWidget& saved);
    const PersistedStintWidget& saved() const { return saved_; }
    // Called with the changed saved form when the view changes it (an edit of its settings).
    void set_on_saved_change(std::function<void(const PersistedStintWidget&, kui::App&)> f) {
        on_saved_change_ = std::move(f);
    }
    // Finds the page that shows the stint: its lap value scripts read that page's script
    // settings (the global ones without a page).
    void set_page_of(std::function<std::optional<kui::EntityId>(const kui::App&)> f) {
        page_of_ = std::move(f);
    }
    // An edit of the settings panel: taken and reported as a change when, with `checked`, it
    // passes the stint settings checks (adding and removing channels is not checked), else
    // dropped. True when taken.
    bool apply_edit(const PersistedStintWidget& edited, bool checked, kui::App& app);
    // The lap value scripts brought up to date with the script library, reported as a change
    // when any of them changed; true then.
    bool refresh_lap_value_scripts(kui::App& app);
    const StintFrame& frame() const { return *frame_; }
    // How many times the traces were handed the stint's laps (for tests).
    std::uint64_t lap_handovers() const { return lap_handovers_; }
    // The trace of an axis's channel; none for a slot without one.
    const traces::ChannelTrace* channel_trace(std::size_t axis, std::size_t channel) const {
        return const_cast<StintView*>(this)->trace_at(axis, channel);
    }
    // How many times the trace view thinned its traces anew (for tests).
    std::uint64_t trace_thinnings() const { return caches_->thinnings; }
    // The quantity of a channel; none while no drawn lap knows it.
    std::optional<telemetry::CanonicalUnit> channel_quantity(std::size_t axis,
                                                             std::size_t channel) const;
    // The unit of axis `axis`: that of its first channel whose quantity a loaded lap knows.
    std::optional<telemetry::ConcreteUnit> axis_unit(std::size_t axis) const;
    // What the channel traces read; a trace prepared for a slot is built against it.
    const std::shared_ptr<traces::AppTraceEnvironment>& trace_environment() const {
        return environment_;
    }
    // Empties the trace view's caches; the old ones are released on a background thread.
    void reset_caches(kui::App& app);

    // The channel rows' setters, by flat channel index (axis by axis, in channel order within
    // an axis). Each changes the channel's saved form, loads its trace again, hands every trace
    // the laps again with empty caches, reports the change and has the windows redrawn; a
    // channel that has gone changes nothing. True when the widget changed.
    // Picking the scripted math channel the trace has (by name, or by source without one)
    // changes nothing; any other channel, even the same one, reloads. A display unit that no
    // longer fits the new channel's quantity goes back to the global unit.
    bool set_channel(std::size_t flat, std::optional<telemetry::scripting::Channel> chosen,
                     kui::App& app);
    // None for "Use global".
    bool set_channel_display_unit(std::size_t flat, std::optional<telemetry::ConcreteUnit> unit,
                                  kui::App& app);
    bool set_channel_smoothness(std::size_t flat, double smoothness, kui::App& app);
    // Sets (none: removes) an argument of a scripted math channel: the channel's trace loads
    // again only when the arguments differ from those it has; any other channel takes nothing.
    // The edit is reported as a change whenever the channel is there, even one that changed
    // nothing; a channel that has gone takes nothing. True when the trace reloaded.
    bool bind_channel_argument(std::size_t flat, const std::string& name,
                               std::optional<telemetry::scripting::ScriptArgBinding> binding,
                               kui::App& app);
    // The laps are read again at the next render, and the traces handed them afresh.
    void request_data_refresh() { lap_keys_.reset(); }
    // The same, with the trace view's caches taken out and handed back (for the caller to
    // release away from the UI thread); the stint is drawn again.
    std::shared_ptr<void> invalidate_and_take_caches(kui::Context<StintView>& cx);
    // The stint's traces in flat order (axes, then their channels; a channel with nothing chosen
    // has none), as the script reload lane and the page gate reach them: false when `index`
    // names no trace. A trace that the visit leaves drawing another generation (a reloaded
    // script) keeps its channel in the saved form, and the laps and drawn caches start afresh.
    bool visit_listed_trace(std::size_t index,
                            const std::function<void(traces::ChannelTrace&)>& visit,
                            kui::Context<StintView>& cx);
    // Empties what the view keeps per channel and lap (lap value scripts, the samples handed to
    // them, the trace view's caches); the tables keep their room.
    void clear_lookup_tables(kui::App& app);
    // How many times a channel's trace was built again on its own (for tests).
    std::uint64_t trace_reloads() const { return trace_reloads_; }

    // The channel slots of the assistant's widget channel operation, numbered as the flat
    // channel index. The check refuses with conflict "The widget channel changed." when the
    // slot holds no channel or one of another identity.
    std::expected<void, application::ApplicationError> check_slot_channel(
        std::uint64_t slot, const application::Uuid& expected) const;
    // Whether the flat index names one of the widget's channels.
    bool has_slot(std::uint64_t slot) const { return channel_position(slot).has_value(); }
    // Takes the saved form with the slot's new channel and puts the prepared trace into the
    // slot; the replaced trace comes back cancelled (the prepared one itself when the slot
    // names no channel or its trace is built again from the saved form).
    traces::ChannelTrace install_slot_trace(const PersistedStintWidget& saved, std::uint64_t slot,
                                            traces::ChannelTrace prepared,
                                            kui::Context<StintView>& cx);

    // Navigation of the trace view (nothing in the per-lap view or before the first paint).
    const std::optional<StintRange>& view_window() const { return view_window_; }
    // Shows the range another view of the same widget shows (its settings panel's copy).
    void take_view_window(const std::optional<StintRange>& window) { view_window_ = window; }
    const std::optional<StintTraceGeometry>& trace_geometry() const { return *geometry_; }
    bool scroll(const StintWheel& wheel);
    bool pinch(double scale_change, float pointer_x);
    void begin_pan(float pointer_x);
    bool drag_pan(float pointer_x);
    void end_pan() { pan_start_.reset(); }
    // A pan drag begun on the graph is going on.
    bool panning() const { return pan_start_.has_value(); }
    bool reset_zoom();
    // The pointer over the graph (none once it left), for the hover read-out.
    void set_pointer(std::optional<kui::Point> pointer) { pointer_ = pointer; }
    const std::optional<desk::LapHandle>& hovered_lap() const { return *hovered_; }
    // Shows the lap under the pointer in the lap selection; false when there is none or it is
    // shown already.
    bool select_hovered_lap(kui::App& app);

    kui::AnyElement render(kui::Window& window, kui::Context<StintView>& cx);

  private:
    StintView() = default;
    // Builds the traces the saved form lacks (every one when the traces are laid out otherwise).
    void rebuild_traces(kui::App& app);
    // Lets every trace go, its work cancelled; the next render builds them all again.
    void retire_traces();
    // A trace that is let go: the work it started learns that nobody waits for it any more.
    static void retire(std::optional<traces::ChannelTrace>& trace);
    // The saved form taken with the channel at `kept` (a flat index) left to its own trace. The
    // other channels keep their traces while those draw them; the traces let go are cancelled.
    void set_saved_keeping(const PersistedStintWidget& saved, std::optional<std::size_t> kept);
    std::optional<StintSeriesPair> channel_position(std::size_t flat) const;
    // Builds the trace of the channel at `at` again from its saved form.
    void reload_trace(StintSeriesPair at, kui::App& app);
    // What follows every channel edit: fresh laps and caches, the change reported, the windows
    // redrawn.
    void refresh_after_channel_edit(kui::App& app);
    // The quantity of a channel on the stint's laps; none when no drawn lap knows it.
    std::optional<telemetry::CanonicalUnit> quantity_on_laps(
        const telemetry::scripting::Channel& channel) const;
    // Drops a display unit that does not fit the record's channel on the stint's laps.
    void keep_fitting_unit(application::records::plot::PersistedTelemetryPlotChannel& record) const;
    void refresh_laps(const std::vector<std::vector<desk::LapHandle>>& groups, const kui::App& app);
    std::shared_ptr<StintFrame> build_frame(const std::vector<std::vector<desk::LapHandle>>& groups,
                                            kui::App& app);
    std::optional<double> lap_value(std::size_t axis, std::size_t channel, const StintLapRef& lap,
                                    kui::App& app);
    // A library script's finished value on the lap, from the app's script aggregate cache: none
    // while it runs or when it failed.
    std::optional<double> script_lap_value(
        std::size_t axis, std::size_t channel,
        const telemetry::scripting::SharedScriptedAggregation& script, const StintLapRef& lap,
        kui::App& app);
    traces::ChannelTrace* trace_at(std::size_t axis, std::size_t channel);
    // Whether a channel of an axis takes its lap value from a script.
    bool has_script_lap_value() const;

    PersistedStintWidget saved_;
    std::shared_ptr<traces::AppTraceEnvironment> environment_;
    // One trace per channel of every axis; none for a channel with nothing chosen.
    std::vector<std::vector<std::optional<traces::ChannelTrace>>> traces_;
    bool traces_built_ = false;
    // The laps the traces were handed, each live or recorded.
    std::optional<std::vector<traces::TraceLap>> lap_keys_;
    std::uint64_t lap_handovers_ = 0;
    std::uint64_t trace_reloads_ = 0;
    std::shared_ptr<StintFrame> frame_ = std::make_shared<StintFrame>();
    std::optional<StintRange> view_window_;
    std::shared_ptr<std::optional<StintTraceGeometry>> geometry_ =
        std::make_shared<std::optional<StintTraceGeometry>>();
    struct PanStart {
        StintRange visible;
        float pointer_x = 0.0F;
    };
    std::optional<PanStart> pan_start_;
    std::optional<kui::Point> pointer_;
    std::shared_ptr<std::optional<desk::LapHandle>> hovered_ =
        std::make_shared<std::optional<desk::LapHandle>>();
    std::shared_ptr<StintTraceCaches> caches_ = std::make_shared<StintTraceCaches>();
    std::function<void(const PersistedStintWidget&, kui::App&)> on_saved_change_;
    kui::EntityId self_ = 0;
    // The lap value scripts as the workers run them, and the samples handed to them, kept per
    // channel (and lap) while they are unchanged.
    struct LapValueScript {
        application::records::script_settings::SavedAggregation saved;
        std::shared_ptr<const telemetry::scripting::ScriptedAggregation> runnable;
        // The script settings it runs with; none without the store (the saved values then).
        std::shared_ptr<const telemetry::scripting::ScriptSettings> settings;
    };
    std::unordered_map<std::uint64_t, LapValueScript> lap_value_scripts_;
    std::function<std::optional<kui::EntityId>(const kui::App&)> page_of_;
    struct LapSamples {
        std::uint64_t change_count = 0;
        std::shared_ptr<const std::vector<telemetry::TimedSample>> samples;
        SeenLapVersions versions;
    };
    std::unordered_map<std::uint64_t, LapSamples> lap_samples_;
    std::vector<kui::Subscription> subscriptions_;
};

// The canvas that paints a frame: the trace view or the per-lap chart.
kui::Canvas stint_canvas(std::shared_ptr<const StintFrame> frame);

}  // namespace kelvanor::desk::widgets
