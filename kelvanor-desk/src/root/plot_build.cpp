#include "kelvanor-desk/root/plot_build.hpp"

#include "kelvanor-desk/page/app_trace_environment.hpp"

namespace kelvanor::desk::root {
namespace {

traces::DrawnLaps drawn_laps(const PersistedTelemetryPlot& plot) {
    return plot.laps == application::records::widgets::DrawnLaps::all ? traces::DrawnLaps::All
                                                                      : traces::DrawnLaps::Selected;
}

}  // namespace

bool PlotBuild::step(kui::App& app) {
    if (plot_)
        return true;
    if (!environment_)
        environment_ = std::make_shared<traces::AppTraceEnvironment>(app);
    if (!pending_.empty() && load_next_lap())
        return false;
    const auto& saved_axes = saved_.axes;
    if (axes_.size() < saved_axes.size()) {
        const auto& axis = saved_axes[axes_.size()];
        if (pending_.size() < axis.channels.size()) {
            traces::ChannelTrace trace = TelemetryPlot::new_trace(
                axis.channels[pending_.size()], false, drawn_laps(saved_), app, *environment_);
            trace.stage(nullptr);
            pending_.push_back(std::move(trace));
            lap_cursor_ = 0;
            return false;
        }
        axes_.push_back({axis::TelemetryPlotAxis::from_persisted(axis), std::move(pending_)});
        pending_.clear();
        return false;
    }
    build_plot(app);
    return true;
}

bool PlotBuild::load_next_lap() {
    return pending_.back().advance_staged_laps(lap_cursor_);
}

// The staged traces, laps loaded, become the plot's drawing traces as they are: the step makes
// only the plot view.
void PlotBuild::build_plot(kui::App& app) {
    for (PlotAxisTraces& axis : axes_)
        for (traces::ChannelTrace& trace : axis.traces)
            trace.go_live();
    plot_ = TelemetryPlot::create_with_axes(app, saved_, environment_, std::move(axes_));
    axes_.clear();
}

std::optional<kui::Entity<TelemetryPlot>> PlotBuild::take_plot() {
    auto plot = std::move(plot_);
    plot_.reset();
    return plot;
}

void PlotBuild::release_step() {
    if (!pending_.empty()) {
        if (pending_.back().retire_step())
            pending_.pop_back();
        return;
    }
    if (!axes_.empty()) {
        // A built axis goes with its traces: each takes a step of its release, and the axis
        // stays until every one is released.
        auto& traces = axes_.back().traces;
        std::erase_if(traces, [](traces::ChannelTrace& trace) { return trace.retire_step(); });
        if (traces.empty())
            axes_.pop_back();
        return;
    }
    plot_.reset();
}

}  // namespace kelvanor::desk::root
