#pragma once
// A plot built from its saved record before any page shows it, one piece per step: each trace
// (computing nothing at once), each lap of the newest trace, each axis view, then the plot view.
// The traces are staged while they load and become the plot's drawing traces only when the plot
// view is made. What an abandoned build holds is released one item per step, newest first: a
// staged trace, a built axis with its traces, the plot.

#include <cstddef>
#include <optional>
#include <vector>

#include "kelvanor-application/records/workspace_document/page_row_records.hpp"
#include "kelvanor-desk/plot/telemetry_plot.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk::root {

class PlotBuild {
  public:
    explicit PlotBuild(application::records::workspace_document::PersistedTelemetryPlot saved)
        : saved_(std::move(saved)) {}

    // One piece of work; true once the plot view is built (and on every later call).
    bool step(kui::App& app);
    bool built() const { return plot_.has_value(); }
    // The built plot, handed over once; none before it is built.
    std::optional<kui::Entity<TelemetryPlot>> take_plot();

    // Anything left to release after the build was abandoned or handed over.
    bool holds_parts() const { return !pending_.empty() || !axes_.empty() || plot_.has_value(); }
    // Releases the newest part a step further: a staged trace, else the newest built axis with
    // every trace of it, else the built plot. A part whose release is not done stays.
    void release_step();

    std::size_t pending_traces() const { return pending_.size(); }
    std::size_t built_axes() const { return axes_.size(); }

  private:
    bool load_next_lap();
    void build_plot(kui::App& app);

    application::records::workspace_document::PersistedTelemetryPlot saved_;
    std::shared_ptr<traces::TraceEnvironment> environment_;
    std::vector<traces::ChannelTrace> pending_;
    std::size_t lap_cursor_ = 0;
    std::vector<PlotAxisTraces> axes_;
    std::optional<kui::Entity<TelemetryPlot>> plot_;
};

}  // namespace kelvanor::desk::root
