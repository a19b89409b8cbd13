// The lap table widget's traces for its lap scope, and a change of scope. The editor's choice is
// taken at once: the traces are given the new scope's laps. Any other change builds the traces
// of the new scope and hands them their laps a few steps per frame while the table still draws
// the old scope's, then they take their places; the replaced traces are closed a step per frame.

#include "kelvanor-desk/widgets/table/table_view.hpp"
#include "kelvanor-desk/widgets/widget_channels.hpp"

namespace kelvanor::desk::widgets {

namespace wr = application::records::widgets;

traces::ChannelTrace TableView::metric_trace(const wr::PersistedTableMetric& metric,
                                             wr::TableLapScope scope, bool load_now,
                                             kui::App& app) {
    traces::ChannelTrace trace(trace_record(metric.channel), load_now, app, *environment_);
    trace.set_collect_statistics(true);
    if (scope == wr::TableLapScope::all)
        trace.set_laps(traces::DrawnLaps::All);
    trace.set_extra_lap_limit(std::nullopt);  // every lap of the scope gets its values
    return trace;
}

void TableView::begin_scope_change() {
    scope_change_ = ScopeChange{.scope = saved_.scope, .traces = {}, .lap_cursor = 0};
}

void TableView::take_scope_now(kui::App& app) {
    scope_change_.reset();
    const traces::DrawnLaps laps = saved_.scope == wr::TableLapScope::all
                                       ? traces::DrawnLaps::All
                                       : traces::DrawnLaps::Selected;
    for (auto& trace : traces_)
        if (trace) {
            trace->set_laps(laps);
            trace->sync_extra_laps();
        }
    traces_scope_ = saved_.scope;
    discard_prepared(app);
}

// One step of a scope change: a trace of the new scope built, or one lap handed to the newest.
// True once every trace has all its laps.
bool TableView::advance_scope_change(kui::App& app) {
    ScopeChange& change = *scope_change_;
    if (!change.traces.empty() && change.traces.back() &&
        change.traces.back()->advance_staged_laps(change.lap_cursor))
        return false;
    if (change.traces.size() == saved_.metrics.size())
        return true;
    const auto& metric = saved_.metrics[change.traces.size()];
    auto& trace = change.traces.emplace_back();
    if (metric.channel.channel) {
        trace.emplace(metric_trace(metric, change.scope, false, app));
        trace->stage(nullptr);
        trace->sync_extra_laps();
    }
    change.lap_cursor = 0;
    return false;
}

// The traces of the new scope take the place of the old ones, which are closed in later steps.
void TableView::finish_scope_change(kui::App& app) {
    ScopeChange change = std::move(*scope_change_);
    scope_change_.reset();
    for (std::size_t i = 0; i < traces_.size() && i < change.traces.size(); ++i) {
        if (!change.traces[i]) {
            if (traces_[i])
                retired_.push_back(std::move(*traces_[i]));
            traces_[i].reset();
            continue;
        }
        retired_.push_back(install_prepared_trace(traces_[i], std::move(*change.traces[i]),
                                                  saved_.metrics[i].channel, app, *environment_));
    }
    traces_scope_ = change.scope;
    discard_prepared(app);
}

std::vector<std::optional<traces::ChannelTrace>> TableView::install_scope_traces(
    const PersistedTableWidget& saved, std::vector<std::optional<traces::ChannelTrace>> prepared,
    kui::Context<TableView>& cx) {
    cx.notify();
    bool fits = traces_built_ && prepared.size() == saved.metrics.size() &&
                saved.metrics.size() == saved_.metrics.size() && traces_.size() == prepared.size();
    for (std::size_t i = 0; fits && i < prepared.size(); ++i)
        fits = prepared[i].has_value() == saved.metrics[i].channel.channel.has_value() &&
               saved.metrics[i].channel.channel == saved_.metrics[i].channel.channel &&
               (!prepared[i] || &prepared[i]->environment() == environment_.get());
    if (!fits) {
        set_saved(saved, cx.app());
        return prepared;
    }
    set_saved(saved, cx.app());
    std::vector<std::optional<traces::ChannelTrace>> displaced(prepared.size());
    for (std::size_t i = 0; i < prepared.size(); ++i) {
        if (!prepared[i]) {
            if (traces_[i])
                displaced[i] = std::move(*traces_[i]);
            traces_[i].reset();
            continue;
        }
        displaced[i] = install_prepared_trace(traces_[i], std::move(*prepared[i]),
                                              saved_.metrics[i].channel, cx.app(), *environment_);
        traces_[i]->set_collect_statistics(true);
    }
    // The view's own change of scope, begun when it took the saved form, is not needed.
    scope_change_.reset();
    traces_scope_ = saved_.scope;
    discard_prepared(cx.app());
    return displaced;
}

void TableView::prepare_scope_change(kui::App& app) {
    for (std::size_t step = 0; scope_change_ && step < scope_steps_per_frame; ++step)
        if (advance_scope_change(app))
            finish_scope_change(app);
    if (!retired_.empty() && retired_.back().retire_step())
        retired_.pop_back();
}

}  // namespace kelvanor::desk::widgets
