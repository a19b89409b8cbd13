#pragma once
// A new widget built in bounded slices before its page shows it, so that an assistant's widget
// creation yields between channels and laps. Its first slice makes the widget and what its
// traces read; each later slice builds the trace of one of the widget's drawn channels, or loads
// one lap into the trace built last; once every channel has its trace, the widget's view is made
// with those traces, so its first frame draws them rather than building its own. A widget whose
// view draws no channel trace of its own (value, table, histogram, stint, events, or a channel
// left unbound) is finished in one slice.
//
// Before every slice, and once more before the page that holds it commits, the construction
// checks that the script library it was planned with is still the registry's very library and
// that the laps its traces are built against have not moved; what it built is released one item
// per call, the last trace first. UI thread only.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <vector>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/records/plot/axis_records.hpp"
#include "kelvanor-application/records/workspace_document/page_row_records.hpp"
#include "kelvanor-desk-model/math_channels/library_script.hpp"
#include "kelvanor-desk-model/traces/channel_trace.hpp"
#include "kelvanor-desk/page/app_trace_environment.hpp"
#include "kelvanor-desk/page/telemetry_widget_row.hpp"
#include "kelvanor-desk/root/channel_construction_inputs.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk::root {
class Root;
}

namespace kelvanor::desk::structural {

// One channel of the widget that its view draws with a trace: the kind's slot and its channel.
struct PlannedChannel {
    std::uint64_t slot = 0;
    application::records::plot::PersistedTelemetryPlotChannel channel;
};

struct WidgetConstructionPlan {
    application::records::workspace_document::PersistedTelemetryWidget widget;
    // In the order their traces are built; empty when the widget needs no channel work.
    std::vector<PlannedChannel> channels;
    root::ConstructionLapScope scope = root::ConstructionLapScope::selected;
    // The kind's one-time synchronisation with the presentation context for a new trace.
    std::uint8_t settings_sync = 0;

    bool needs_channel_work() const { return !channels.empty(); }
};

// The channels the widget's view draws with traces of its own: a scatter's X channel and its
// first Y channel, a track map's channel in the channel colour mode; unbound ones are left out.
WidgetConstructionPlan plan_widget_construction(
    application::records::workspace_document::PersistedTelemetryWidget widget);

// A trace built for one planned channel.
struct BuiltChannel {
    std::uint64_t slot = 0;
    traces::ChannelTrace trace;
};

class WidgetConstruction {
  public:
    // `library`: the script library the widget's scripts were resolved in, or none;
    // `view`: the root view the widget is built for.
    WidgetConstruction(WidgetConstructionPlan plan, LibraryScripts library,
                       kui::WeakEntity<root::Root> view);

    // One slice; true once the finished widget is ready to be taken.
    std::expected<bool, application::ApplicationError> step(kui::App& app);
    // Both checks, as the commit runs them before it places the widget.
    std::expected<void, application::ApplicationError> check(kui::App& app);
    // The finished widget; none before the construction completed or once taken.
    std::optional<kui::Entity<TelemetryWidget>> take_finished();

    // Releases the most recently built item; false when nothing was released this call (the
    // last trace needs more release steps, or nothing is left).
    bool discard_one();
    bool holds_items() const;

    const WidgetConstructionPlan& plan() const { return plan_; }

    // The laps of the trace built last: how many it has loaded and how many it draws. None
    // before the first trace and once the widget is finished.
    struct LapLoading {
        std::size_t loaded = 0;
        std::size_t count = 0;
    };
    std::optional<LapLoading> lap_loading() const;
    // The widget is made with what its traces read, and no trace is built yet: the next slice
    // checks the laps before it builds the first one.
    bool awaits_first_trace() const;

  private:
    // The tests read where a construction stands through it.
    friend struct WidgetConstructionProbe;
    friend std::expected<kui::Entity<root::Root>, application::ApplicationError>
    check_widget_construction_generation(const WidgetConstruction& construction,
                                         const kui::App& app);
    friend std::expected<void, application::ApplicationError> check_widget_construction_laps(
        WidgetConstruction& construction, const kui::App& app);

    void make_target(kui::App& app);
    bool load_next_lap();
    void build_next_trace(kui::App& app);
    void finish(kui::App& app);

    WidgetConstructionPlan plan_;
    LibraryScripts library_;
    // Only a weak handle is kept between slices, so that a released view is noticed.
    kui::WeakEntity<root::Root> view_;

    std::optional<root::ChannelConstructionInputs> inputs_;
    // The widget being built and what its traces read.
    std::optional<kui::Entity<TelemetryWidget>> target_;
    std::shared_ptr<traces::AppTraceEnvironment> environment_;
    std::vector<BuiltChannel> built_;
    std::size_t lap_cursor_ = 0;
    std::optional<kui::Entity<TelemetryWidget>> finished_;
    bool complete_ = false;
};

// The script library kept is still the registry's very library ("The page configuration
// changed. ..." as conflict otherwise), and the root view is still there (unavailable "A
// coherent page configuration has not been published yet." otherwise); gives the view.
std::expected<kui::Entity<root::Root>, application::ApplicationError>
check_widget_construction_generation(const WidgetConstruction& construction, const kui::App& app);

// Nothing to check for a widget that needs no laps; else the lap inputs are captured on first
// use (with their refusals) and compared with the current selection afterwards (the page
// configuration conflict when they moved).
std::expected<void, application::ApplicationError> check_widget_construction_laps(
    WidgetConstruction& construction, const kui::App& app);

}  // namespace kelvanor::desk::structural
