#pragma once
// The scatter widget drawn in a widget row (the G-forces widget is one): for each selected lap,
// the X channel's value against the Y channel's at every sample both have, as faint points in
// the lap's colour, with a larger point where each lap is at the shared cursor.
//
// A view entity of the UI thread; it follows the lap selection, the cursor and the lap data.

#include <memory>
#include <optional>
#include <vector>

#include "kelvanor-application/records/widgets/persisted_widget_records.hpp"
#include "kelvanor-desk/page/app_trace_environment.hpp"
#include "kelvanor-desk/scatter/scatter_projection.hpp"
#include "kelvanor-desk/scatter/scatter_slot_channel.hpp"
#include "kelvanor-desk/traces/channel_trace.hpp"
#include "ui-framework/app.hpp"
#include "ui-framework/element.hpp"
#include "ui-framework/subscription.hpp"

namespace kelvanor::desk::widgets {

using application::records::widgets::SavedScatterWidget;

struct ScatterLap {
    kui::Hsla colour;
    std::vector<ScatterSample> samples;  // (sample number, x, y)
    std::optional<ScatterSample> current;
};

struct ScatterFrame {
    std::vector<ScatterLap> laps;
    std::pair<double, double> x_range{0.0, 1.0};
    std::pair<double, double> y_range{0.0, 1.0};
};

// The samples at which both series have a value, paired by sample number, in sample order.
std::vector<ScatterSample> pair_series(const traces::LapSeries& x, const traces::LapSeries& y);

// A saved bound, or the samples' own extreme for an automatic one; an empty or unusable range
// is widened to one unit around its value.
std::pair<double, double> scatter_range(double saved_min, double saved_max, bool min_auto,
                                        bool max_auto, const std::vector<double>& values);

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
    // Sets the channel of one slot (0 the X channel, n the n-th Y axis); the widget recomputes
    // and redraws only when the slot then names another channel.
    void set_slot_channel(std::size_t slot,
                          const std::optional<PersistedTelemetryPlotChannel>& record,
                          kui::Context<ScatterView>& cx);
    // What the view's traces read; a trace prepared with it can be installed here.
    const std::shared_ptr<traces::AppTraceEnvironment>& trace_environment() const {
        return environment_;
    }
    // Takes the widget's saved form after a change of slot `slot` (0 the X channel, 1 the Y
    // channel drawn) together with the trace prepared for it, in place of the slot's trace;
    // gives back the trace displaced, or `prepared` itself when the view draws no such slot (it
    // then builds the slot's trace from the saved form).
    traces::ChannelTrace install_slot_trace(const SavedScatterWidget& saved, std::uint64_t slot,
                                            traces::ChannelTrace prepared,
                                            kui::Context<ScatterView>& cx);
    const ScatterFrame& frame() const { return *frame_; }
    // The traces drawn for the X and Y channels; none before they are built.
    const std::optional<traces::ChannelTrace>& x_trace() const { return x_trace_; }
    const std::optional<traces::ChannelTrace>& y_trace() const { return y_trace_; }
    kui::AnyElement render(kui::Window& window, kui::Context<ScatterView>& cx);

  private:
    ScatterView() = default;
    void rebuild_traces(kui::App& app);
    std::shared_ptr<ScatterFrame> build_frame(const kui::App& app);

    SavedScatterWidget saved_;
    std::shared_ptr<traces::AppTraceEnvironment> environment_;
    std::optional<traces::ChannelTrace> x_trace_;
    std::optional<traces::ChannelTrace> y_trace_;
    bool traces_built_ = false;
    std::shared_ptr<ScatterFrame> frame_ = std::make_shared<ScatterFrame>();
    std::vector<kui::Subscription> subscriptions_;
};

}  // namespace kelvanor::desk::widgets
