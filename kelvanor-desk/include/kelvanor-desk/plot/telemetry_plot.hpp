#pragma once
// A plot row of a telemetry page: value axes with the channel traces drawn against them, over
// the shared cursor's visible x range, with the hover and cursor lines and, beside the drawing
// area, each shown lap's values at the hover (or at the cursor while nothing is hovered).
//
// A plot is built from its saved record and a trace environment (the lap selection, cursor axis
// and units its traces follow). It listens to the events of the cursor, the lap selection and
// the lap data and renders again on each of them. Pointer input on the drawing area moves the
// shared cursor: a click sets it, moving sets the hover, the wheel and pinch zoom, a drag pans.

#include "kelvanor-application/records/workspace_document/page_row_records.hpp"
#include "kelvanor-desk-model/traces/channel_trace.hpp"
#include "kelvanor-desk-model/traces/page_gate_mark.hpp"
#include "kelvanor-desk-model/traces/raster_timings.hpp"
#include "kelvanor-desk/axis/telemetry_plot_axis.hpp"
#include "kelvanor-desk/plot/plot_axis_view.hpp"
#include "kelvanor-desk/plot/plot_row_overlay.hpp"
#include "kelvanor-desk/plot/plot_values.hpp"
#include "kelvanor-desk/plot/plot_values_layout.hpp"

#include "ui-framework/app.hpp"
#include "ui-framework/element.hpp"
#include "ui-framework/subscription.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kelvanor::desk {

class PlotCanvas;
class TelemetryPage;
struct RowDragPreview;
struct PlotPointerState;
using application::records::workspace_document::PersistedTelemetryPlot;

// One value axis of a plot and the traces drawn against it, in the axis's channel order.
struct PlotAxisTraces {
    axis::TelemetryPlotAxis axis;
    std::vector<traces::ChannelTrace> traces;
    // The axis's settings target, given when its plot registers its targets.
    std::optional<kui::Entity<PlotAxisView>> view{};
};

class TelemetryPlot {
  public:
    // The plot of a saved record: its id, height, axes with their traces, drawn laps and lap
    // colouring. Traces start computing their laps at once.
    static kui::Entity<TelemetryPlot> create(kui::App& app, const PersistedTelemetryPlot& saved,
                                             std::shared_ptr<traces::TraceEnvironment> environment);
    // The same, following the app's own lap selection, cursor axis and units (the app's
    // selection, cursor, lap data and settings must be installed).
    static kui::Entity<TelemetryPlot> create(kui::App& app, const PersistedTelemetryPlot& saved);
    // The plot of a saved record over axes built beforehand (their traces made with
    // `environment`, in the record's order); the record gives everything else.
    // Every trace of the plot belongs to it (`ChannelTrace::owner`).
    static kui::Entity<TelemetryPlot> create_with_axes(
        kui::App& app, const PersistedTelemetryPlot& saved,
        std::shared_ptr<traces::TraceEnvironment> environment, std::vector<PlotAxisTraces> axes);
    // The same with the axes built once the plot exists, by a builder given the plot's link for
    // traces that are to belong to it.
    using AxesBuilder =
        std::function<std::vector<PlotAxisTraces>(const traces::TraceOwnerLink& plot)>;
    static kui::Entity<TelemetryPlot> create_with_axes(
        kui::App& app, const PersistedTelemetryPlot& saved,
        std::shared_ptr<traces::TraceEnvironment> environment, const AxesBuilder& build_axes);

    kui::AnyElement render(kui::Window& window, kui::Context<TelemetryPlot>& cx);
    // The row's overlay of controls and range readouts, to lie over the plot box's bounds;
    // `show_range_length` for the last plot row of its page column.
    kui::AnyElement render_overlay(bool show_range_length, kui::Window& window,
                                   kui::Context<TelemetryPlot>& cx);
    // What the row's controls do on its page.
    void set_row_actions(PlotRowActions actions) { row_actions_ = std::move(actions); }
    const PlotRowActions& row_actions() const { return row_actions_; }
    // The bounds the plot box was last laid out with (none before its first layout).
    std::optional<kui::Bounds> measured_bounds() const { return *measured_bounds_; }
    // A hover layer draws the overlay over the page: the plot then draws it itself only during
    // a drag. `last_row` is the flag the layer gave it, used for the plot's own drawing.
    void set_overlay_hosted(bool hosted, bool last_row) {
        overlay_hosted_ = hosted;
        last_plot_row_ = last_row;
    }
    bool overlay_hosted() const { return overlay_hosted_; }
    bool last_plot_row() const { return last_plot_row_; }
    // The card that a drag of this row made; while a drag is in progress and that card still
    // lives, this row is the one being dragged and its controls stay shown.
    void set_drag_view(kui::WeakEntity<RowDragPreview> view) { drag_view_ = std::move(view); }
    bool is_drag_source(const kui::Window& window) const;
    // The saved form of the plot as it stands.
    PersistedTelemetryPlot to_persisted() const;
    // Registers each axis under the identity it holds now and its traces under that axis, as
    // the settings commands find them; an axis without a view gets one. Called whenever the
    // plot's axes or traces were built or changed.
    void register_targets(kui::App& app);
    // The page whose rows hold the plot, set by the page as it takes the row; a plot taken off
    // its page keeps the link, so a lookup asks the page whether it still lists the plot. The
    // page taking it has no values width of it yet: the next render reports it again.
    const kui::WeakEntity<TelemetryPage>& page() const { return page_; }
    void set_page(kui::WeakEntity<TelemetryPage> page) {
        page_ = std::move(page);
        reported_values_width_.reset();
    }

    const application::Uuid& id() const { return id_; }
    // The row's height in logical pixels, set by the page (none until then).
    std::optional<float> height() const { return height_; }
    void set_height(std::optional<float> height) { height_ = height; }
    // The page lines up its plots' drawing areas: the values column is at least `width` pixels
    // wide, and after each layout the plot hands `report` the width its own values take.
    void set_values_column(float width, std::function<void(float, kui::App&)> report) {
        values_width_ = width;
        report_values_width_ = std::move(report);
    }
    const std::vector<PlotAxisTraces>& axes() const { return axes_; }
    // The plot draws `laps` coloured by `color_by`, in place: another colouring only tints what
    // is drawn, and every trace given other laps computes only the laps it did not draw.
    void set_lap_settings(traces::DrawnLaps laps, traces::ColorBy color_by,
                          kui::Context<TelemetryPlot>& cx);
    // Every trace takes its page's gate mark; a trace whose old gate held it back and whose new
    // one does not refreshes at once.
    void bind_page_gate(const traces::PageGateMark& gate);
    // Stops the loads of every trace, axis by axis in channel order (see ChannelTrace::stop_loads).
    void stop_trace_loads();
    // One step of releasing a plot its page no longer holds: the last trace of its last axis (a
    // trace with a result under way takes one more step), or that axis once it has none; true
    // once nothing is left.
    bool release_step();
    // The unit the axis at `index` shows its values in: the first that one of its traces gives
    // for a selected lap, the reference lap asked first; none past the axes, with no lap
    // selected, or without a trace that gives one.
    std::optional<telemetry::ConcreteUnit> axis_display_unit_at(std::size_t index) const;
    std::vector<PlotAxisTraces>& axes() { return axes_; }
    // The trace at `index` counting axis by axis in channel order; none past the last.
    traces::ChannelTrace* trace_at(std::size_t index);
    // A trace of one saved channel built as the plot builds its own: the plot's trace
    // environment and drawn laps; with `load_now` false it computes nothing yet.
    traces::ChannelTrace make_trace(
        const application::records::plot::PersistedTelemetryPlotChannel& channel, bool load_now,
        kui::App& app) const;
    // The same before a plot exists: a plot drawing `laps` over `environment`.
    static traces::ChannelTrace new_trace(
        const application::records::plot::PersistedTelemetryPlotChannel& channel, bool load_now,
        traces::DrawnLaps laps, kui::App& app, traces::TraceEnvironment& environment);
    // The trace of one saved channel for the plot `plot` drawing `laps` over `environment`,
    // keeping what `old` (the trace it rebuilds) has loaded when its saved form is unchanged
    // (`ChannelTrace::carry_over_trace_for_owner`); nothing when it is not.
    static std::optional<traces::ChannelTrace> carry_over_trace(
        traces::ChannelTrace& old,
        const application::records::plot::PersistedTelemetryPlotChannel& channel,
        const traces::TraceOwnerLink& plot, traces::DrawnLaps laps,
        traces::TraceEnvironment& environment);
    // What the plot's traces read; a trace built for the plot keeps it alive with this handle.
    const std::shared_ptr<traces::TraceEnvironment>& trace_environment() const {
        return environment_;
    }
    // Puts the axis at `index` (at the end past the last), the others keeping their order.
    void insert_axis(std::size_t index, PlotAxisTraces axis);
    // Takes the axis at `index` out with its traces; none past the axes.
    std::optional<PlotAxisTraces> take_axis(std::size_t index);
    // Arranges the axes in the order of the identities; false (nothing moved) unless the order
    // names every axis exactly once.
    bool arrange_axes(const std::vector<application::Uuid>& order);
    // The traces of the axis with this identity, in channel order; none without such an axis.
    std::vector<traces::ChannelTrace>* traces_of(const application::Uuid& axis);
    // Each shown lap's values of every trace at `x` on the plot's x-axis.
    PlotValuesSnapshot values_at(double x, const kui::App& app) const;
    // Trace masks rasterised so far: a frame that only moves the cursor adds none.
    std::uint64_t rasterised_layers() const;
    // Where the last paint's trace rasters spent their time, added up over the axes.
    traces::RasterTimings raster_timings() const;
    // Where the plot's frames spent the UI thread's time so far.
    traces::PlotPaintTimings paint_timings() const;
    // The vertical padding of the drawing area: none without a height, else up to the plot
    // padding, given up before the drawing area gets lower than 40/14 rem.
    static float vertical_padding(std::optional<float> height, float rem);

  private:
    // The tests read where the traces were last drawn through it.
    friend struct TelemetryPlotProbe;
    TelemetryPlot() = default;
    void refresh_traces();
    bool waiting_for_laps() const;
    void schedule_recheck(kui::Context<TelemetryPlot>& cx);
    void sync_pointer_state(kui::App& app, kui::EntityId self);
    kui::Hsla lap_colour_of(const traces::TraceLap& lap, const kui::App& app) const;
    static std::optional<std::pair<double, double>> visible_range_of(const kui::App& app);
    kui::AnyElement range_readout(const OverlayGeometry& geometry, float rem,
                                  const kui::App& app) const;
    kui::AnyElement range_length_label(const OverlayGeometry& geometry, float rem, float vpad,
                                       const kui::App& app) const;
    std::shared_ptr<const PlotValuesLayout> values_layout(const PlotValuesSnapshot& values,
                                                          std::optional<std::size_t> active_row,
                                                          kui::Window& window, kui::App& app);
    void report_width(const PlotValuesLayout& layout, kui::App& app);
    std::optional<float> values_viewport(float rem, float scale) const;
    kui::Div controls_row(float rem, float vpad, bool shown, kui::Context<TelemetryPlot>& cx) const;

    application::Uuid id_;
    kui::WeakEntity<TelemetryPlot> self_;
    kui::WeakEntity<TelemetryPage> page_;
    std::optional<float> height_;
    float values_width_ = 0.0F;
    std::function<void(float, kui::App&)> report_values_width_;
    float saved_height_ = 0.0F;
    std::vector<PlotAxisTraces> axes_;
    traces::DrawnLaps laps_ = traces::DrawnLaps::Selected;
    traces::ColorBy color_by_ = traces::ColorBy::Lap;
    std::shared_ptr<traces::TraceEnvironment> environment_;
    // What the plot's traces know of the plot: the traces it makes belong to it.
    traces::TraceOwnerLink owner_link_;
    std::shared_ptr<PlotCanvas> canvas_;
    std::shared_ptr<PlotPointerState> pointer_;
    bool recheck_scheduled_ = false;
    PlotRowActions row_actions_;
    std::shared_ptr<std::optional<kui::Bounds>> measured_bounds_ =
        std::make_shared<std::optional<kui::Bounds>>();
    std::shared_ptr<bool> overlay_hovered_ = std::make_shared<bool>(false);
    bool overlay_hosted_ = false;
    bool last_plot_row_ = true;
    std::optional<kui::WeakEntity<RowDragPreview>> drag_view_;
    std::shared_ptr<const PlotValuesLayout> values_layout_;
    std::optional<float> reported_values_width_;
    // The rem size the values column's fonts were last loaded ahead for.
    std::optional<float> values_fonts_rem_;
    std::shared_ptr<PlotValuesPaneState> values_pane_ =
        std::make_shared<PlotValuesPaneState>();  // per channel slot, for a steady values column
    std::vector<kui::Subscription> subscriptions_;
};

}  // namespace kelvanor::desk
