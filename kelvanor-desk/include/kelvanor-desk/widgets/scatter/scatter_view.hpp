#pragma once
// The scatter widget drawn in a widget row (the G-forces widget is one): for each drawn lap and
// each of up to four Y axes, the X channel's value against the axis's channel at every instant
// both have, as markers of the axis's shape in the lap's colour, with a larger marker where each
// lap is at the shared cursor and a ring around the point under the pointer.
//
// A view entity of the UI thread; it follows the lap selection, the cursor and the lap data.
// The points of every (axis, lap) are kept between frames; a series that grew or rewrote its
// tail has only its points from the earliest changed sample on paired again; the markers are
// rasterised off the UI thread (the last image stays on screen until the new one is ready), and a
// pointer move costs a look-up in a grid of the painted points.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kelvanor-application/records/widgets/persisted_widget_records.hpp"
#include "kelvanor-desk-model/scatter/scatter_hover_grid.hpp"
#include "kelvanor-desk-model/scatter/scatter_lap_points.hpp"
#include "kelvanor-desk-model/scatter/scatter_lap_refresh.hpp"
#include "kelvanor-desk-model/scatter/scatter_projection.hpp"
#include "kelvanor-desk-model/traces/channel_trace.hpp"
#include "kelvanor-desk-model/traces/reload/channel_owner.hpp"
#include "kelvanor-desk/page/app_trace_environment.hpp"
#include "kelvanor-desk/widgets/scatter/scatter_axis_steps.hpp"
#include "kelvanor-desk/widgets/scatter/scatter_point_layers.hpp"
#include "kelvanor-desk/widgets/scatter_axis_charts.hpp"
#include "ui-framework/app.hpp"
#include "ui-framework/element.hpp"
#include "ui-framework/subscription.hpp"

namespace kui {
struct ImageData;
}

namespace kelvanor::desk {
using application::records::plot::PersistedTelemetryPlotChannel;
}

namespace kelvanor::desk::widgets {

using application::records::widgets::SavedScatterWidget;

// A scatter widget has at most this many Y axes.
inline constexpr std::size_t most_scatter_y_axes = 4;

// One lap drawn on one Y axis; the frame lists them in paint order.
struct ScatterLap {
    std::size_t axis = 0;
    std::uint64_t lap = 0;  // the lap's identity in the traces
    kui::Hsla colour{};
    bool background = false;  // drawn only because every lap of the enabled outings is shown
    ScatterCacheKey versions{};
    // The lap's points thinned to its point budget, in time order: (time, x, y).
    std::shared_ptr<const std::vector<ScatterSample>> samples =
        std::make_shared<const std::vector<ScatterSample>>();
    std::optional<ScatterSample> current{};  // at the shared cursor
    // The lap's markers in its axis's point layer, placed for the axis's layer inputs; none
    // while the layer is being built.
    ScatterBatches batches{};
};

struct ScatterAxisFrame {
    std::pair<double, double> range{0.0, 1.0};
    bool logarithmic = false;
    ScatterMarkerShape shape = ScatterMarkerShape::circle;
    std::string name{};      // its own name or its channel's, with the unit
    bool values_on = false;  // axis values asked for and a full grid drawn
    ScatterChartSettings chart{};
    // What the axis's painted layers were placed for; the paint moves them to the frame's plot
    // area and ranges. None before the axis has layers.
    std::optional<ScatterLayerInputs> layer_inputs{};
};

struct ScatterFrame {
    std::vector<ScatterLap> laps;  // background laps first, the highlighted lap last
    std::pair<double, double> x_range{0.0, 1.0};
    std::vector<ScatterAxisFrame> y_axes;
    std::optional<std::string> x_name{};  // none without a name of its own or a channel
    bool x_values_on = false;
    ScatterChartSettings x_chart{};
};

// The point under the pointer.
struct ScatterHover {
    std::uint64_t lap = 0;
    std::size_t axis = 0;
    kui::Hsla colour{};
    double x = 0.0;
    double y = 0.0;
    kui::Point position{};
    bool background = false;
    friend bool operator==(const ScatterHover&, const ScatterHover&) = default;
};

// One lap's stamped points, with the key of what they were stamped from.
struct ScatterLapImage {
    std::uint64_t key = 0;
    std::shared_ptr<const kui::ImageData> image{};  // none while drawn together with the others
};
// The images of the laps drawn last, by lap: a lap whose inputs did not change is not stamped
// again when the others change.
using ScatterLapImages = std::map<std::uint64_t, ScatterLapImage>;

// What the last paint placed: the plot area and the frame it drew, and the laps' images, kept
// by the widget from paint to paint.
struct ScatterPaintSnapshot {
    kui::Bounds area{};
    std::shared_ptr<const ScatterFrame> frame;
    std::shared_ptr<ScatterLapImages> lap_images = std::make_shared<ScatterLapImages>();
    // Run once the paint is over, so that a resting pointer's hover follows the points as they
    // were just drawn; none while no pointer rests over the plot.
    std::function<void(kui::App&)> after_paint{};
};

// The frame's X range, and each Y axis's, from the laps' points and the axes' settings.
void set_scatter_ranges(ScatterFrame& frame, const std::vector<ScatterRangeSettings>& y_settings,
                        const ScatterRangeSettings& x_settings,
                        const std::vector<std::optional<ScatterPointBounds>>& lap_bounds,
                        const std::vector<std::optional<ScatterValueSpan>>& lap_y_ranges);

// Paint items in paint order: background laps first, then by axis, the highlighted lap last.
void order_scatter_laps(std::vector<ScatterLap>& laps, std::optional<std::uint64_t> highlighted);

// The screen position of a value pair on a Y axis of the frame within `area`; none when either
// value cannot be placed.
std::optional<kui::Point> scatter_pixel(const ScatterFrame& frame, std::size_t axis,
                                        kui::Bounds area, double x, double y);

class ScatterView {
  public:
    static kui::Entity<ScatterView> create(kui::App& app, const SavedScatterWidget& saved);
    // A view that draws from its first frame the traces built for its X and Y channels
    // beforehand with `environment` (none for a channel left unbound), instead of building its own.
    static kui::Entity<ScatterView> create_built(
        kui::App& app, const SavedScatterWidget& saved,
        std::shared_ptr<traces::AppTraceEnvironment> environment,
        std::optional<traces::ChannelTrace> x, std::optional<traces::ChannelTrace> y);
    void set_saved(const SavedScatterWidget& saved);
    // What the view's traces read; a trace prepared with it can be installed here.
    const std::shared_ptr<traces::AppTraceEnvironment>& trace_environment() const {
        return environment_;
    }
    // Takes the widget's saved form after a change of slot `slot` (0 the X channel, n the n-th
    // Y axis) together with the trace prepared for it, in place of the slot's trace; gives back
    // the trace displaced, or `prepared` itself when the view draws no such slot (it then builds
    // the slot's trace from the saved form).
    traces::ChannelTrace install_slot_trace(const SavedScatterWidget& saved, std::uint64_t slot,
                                            traces::ChannelTrace prepared,
                                            kui::Context<ScatterView>& cx);
    const ScatterFrame& frame() const { return *frame_; }
    const SavedScatterWidget& saved() const { return saved_; }
    // The scatter's traces as the script reload lane and the page gate count them: the X
    // channel's, then each Y axis's, leaving out slots without one; false past the last. A trace
    // the visit leaves drawing another generation (a reloaded script) keeps its channel in the
    // saved form, and its points are made afresh.
    bool visit_listed_trace(std::size_t index,
                            const std::function<void(traces::ChannelTrace&)>& visit,
                            kui::Context<ScatterView>& cx);
    // The laps the traces draw: the selection, or every lap of the shown outings.
    traces::OwnerLapScope owner_lap_scope() const {
        return saved_.laps == decltype(saved_.laps)::all ? traces::OwnerLapScope::Available
                                                         : traces::OwnerLapScope::Selected;
    }
    // Told the saved form the view changed itself (a reloaded script), so that the page keeps
    // it and does not hand the old one back.
    void set_on_saved_change(std::function<void(const SavedScatterWidget&, kui::App&)> f) {
        on_saved_change_ = std::move(f);
    }
    // The trace drawn for the X channel; none before it is built.
    const std::optional<traces::ChannelTrace>& x_trace() const { return x_trace_; }
    // The identity of the channel slot `slot` draws (0 the X channel, n the n-th Y axis): its
    // trace's, or, while the traces are still to be built from the saved form, the saved
    // channel's, which that trace takes; none for a slot the widget does not have.
    std::optional<std::array<std::uint8_t, 16>> slot_trace_identity(std::uint64_t slot) const;
    // The quantity slot `slot`'s channel measures in the drawn laps (0 the X channel, n the n-th
    // Y axis); none without a trace or a drawn lap that has the channel.
    std::optional<telemetry::CanonicalUnit> slot_quantity(std::size_t slot) const;
    // The unit slot `slot`'s values are shown in: that of the first selected lap, the reference
    // lap first, that has its channel; none while no selected lap has it.
    std::optional<telemetry::ConcreteUnit> slot_unit(std::size_t slot) const;
    const std::optional<ScatterHover>& hover() const { return hover_; }
    // The readout's rows of the hovered point: the X channel's value, then the Y axis's.
    std::vector<ScatterTooltipEntry> hover_entries() const;
    // The readout's title: the hovered lap's outing and label; none without a hovered lap.
    std::optional<std::string> hover_title() const;
    // The plot area of the last paint, in window pixels.
    kui::Bounds plot_area() const { return snapshot_->area; }
    // The pointer over the plot (none when it left or a button is held); true when the point
    // under it changed.
    bool set_pointer_position(std::optional<kui::Point> position, float rem);
    // Tests the resting pointer again against the last paint; true when the hover changed.
    bool retest_hover(float rem);
    kui::AnyElement render(kui::Window& window, kui::Context<ScatterView>& cx);

  private:
    // The tests read the first Y axis's trace through it.
    friend struct ScatterViewProbe;
    // set_saved, where a trace prepared for the new form lands in `landing_slot` (0 the x
    // channel, 1 the first y axis, ...): its smoothing and unit need no new traces.
    void set_saved_landing(const SavedScatterWidget& saved,
                           std::optional<std::size_t> landing_slot);
    // A lap's points thinned to its budget, for the hover test and the readout, with the
    // versions they were thinned from.
    struct ThinnedPoints {
        ScatterCacheKey key{};
        std::shared_ptr<const std::vector<ScatterSample>> samples;
    };
    struct YAxis {
        std::optional<traces::ChannelTrace> trace;
        std::map<std::uint64_t, ScatterLapPoints> entries;  // by lap identity
        std::map<std::uint64_t, ThinnedPoints> thinned;
        ScatterPointLayers layers;
        // Everything held of the laps' points, when the channels that pair them change: every
        // lap's of a long outing, so it is freed on a background thread.
        void forget_points(kui::App& app);
    };
    struct HoverIndex {
        kui::Bounds area{};
        std::vector<double> key;  // the painted laps, their versions and the ranges
        float cell = 0.0F;
        std::vector<std::pair<double, double>> values;
        ScatterHoverGrid grid;
    };

    ScatterView() = default;
    void rebuild_traces(kui::App& app);
    // Writes a reloaded script of slot `slot` (0 the X channel, n the n-th Y axis) into the
    // saved form: an older form's single Y channel too, so that both forms name the new script.
    void keep_reloaded_channel(std::size_t slot, const telemetry::scripting::Channel& channel);
    void sync_trace_choices();
    std::shared_ptr<ScatterFrame> build_frame(const kui::App& app);
    // Each Y axis's point layers brought up to date for the frame, and handed to it to paint.
    void update_point_layers(kui::Window& window, kui::Context<ScatterView>& cx);
    void refresh_entry(YAxis& axis, const traces::TraceLap& lap, ScatterLap& drawn);
    std::optional<ScatterHover> hover_test(float rem);
    std::optional<kui::AnyElement> hover_readout(float rem) const;
    void name_scatter_axes(
        ScatterFrame& frame,
        const application::records::widgets::PersistedScatterWidget& upgraded) const;

    // The frame and the paint snapshot go to a background thread when the view goes.
    static void release_caches_on_close(kui::Context<ScatterView>& cx);

    SavedScatterWidget saved_;
    std::function<void(const SavedScatterWidget&, kui::App&)> on_saved_change_;
    std::shared_ptr<traces::AppTraceEnvironment> environment_;
    std::optional<traces::ChannelTrace> x_trace_;
    std::vector<YAxis> y_axes_;
    bool traces_built_ = false;
    std::shared_ptr<ScatterFrame> frame_ = std::make_shared<ScatterFrame>();
    std::shared_ptr<ScatterPaintSnapshot> snapshot_ = std::make_shared<ScatterPaintSnapshot>();
    std::optional<kui::Point> pointer_;
    std::optional<ScatterHover> hover_;
    std::optional<HoverIndex> hover_index_;
    std::vector<kui::Subscription> subscriptions_;
};

}  // namespace kelvanor::desk::widgets
