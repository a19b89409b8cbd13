#pragma once
// What the widgets of a page share with the plots: the trace form of a saved channel, and the
// app-wide state (cursor, lap selection, lap data) on whose change a widget draws again.

#include <vector>

#include "kelvanor-application/records/plot/axis_records.hpp"
#include "kelvanor-desk-model/lap_data/revisioned_lap.hpp"
#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/state/cursor.hpp"
#include "kelvanor-desk-model/traces/channel_trace.hpp"
#include "kelvanor-desk-model/traces/lap_change_notice.hpp"
#include "ui-framework/context.hpp"
#include "ui-framework/subscription.hpp"

namespace kelvanor::desk::widgets {

traces::PersistedTelemetryPlotChannel trace_record(
    const application::records::plot::PersistedTelemetryPlotChannel& saved);

// Makes `prepared` (a staged trace built with `environment`) the trace `held` draws with, a live
// trace made from `saved` first when `held` has none; gives back the state it displaced.
traces::ChannelTrace install_prepared_trace(
    std::optional<traces::ChannelTrace>& held, traces::ChannelTrace prepared,
    const application::records::plot::PersistedTelemetryPlotChannel& saved, kui::App& app,
    traces::TraceEnvironment& environment);

// A widget renders again on each event of the cursor and the lap selection. Every change of the
// cursor and the selection comes with its event, so the events alone are heard: one handler run
// per change.
template <class View>
std::vector<kui::Subscription> observe_cursor_and_selection(kui::Context<View>& cx) {
    const kui::App& app = cx.app();
    const auto redraw = [](View&, const auto&, const auto&, auto& c) { c.notify(); };
    std::vector<kui::Subscription> subscriptions;
    subscriptions.push_back(
        cx.template subscribe<CursorEvent>(app.global<CursorEntity>().entity, redraw));
    subscriptions.push_back(
        cx.template subscribe<SelectedLapsEvent>(app.global<SelectedLapsEntity>().entity, redraw));
    return subscriptions;
}

// The same for a widget that draws what its traces give and reads laps beside them: a lap's new
// data goes to each of `traces_of(view)` (a list of trace pointers), and the widget renders again
// when one of them changed or started to refresh, or when `reads_lap(view, change, app)` says
// the changed lap is one the widget reads itself.
template <class View, class TracesOf, class ReadsLap>
std::vector<kui::Subscription> observe_lap_state(kui::Context<View>& cx, TracesOf traces_of,
                                                 ReadsLap reads_lap) {
    std::vector<kui::Subscription> subscriptions = observe_cursor_and_selection(cx);
    if (const auto* updates = cx.app().template try_global<LapDataUpdatesEntity>())
        subscriptions.push_back(cx.template subscribe<LapDataUpdate>(
            updates->entity,
            [traces_of, reads_lap](View& view, const auto&, const LapDataUpdate& update, auto& c) {
                const traces::LapChange change = traces::lap_change_notice(update);
                bool changed = false;
                for (traces::ChannelTrace* trace : traces_of(view))
                    changed = trace->handle_lap_change(change) || changed;
                if (changed || reads_lap(view, change, c.app()))
                    c.notify();
            }));
    return subscriptions;
}

// The same for a widget that draws only what its traces give: it renders again only when one of
// its traces changed or started to refresh.
template <class View, class TracesOf>
std::vector<kui::Subscription> observe_lap_state(kui::Context<View>& cx, TracesOf traces_of) {
    return observe_lap_state(
        cx, std::move(traces_of),
        [](const View&, const traces::LapChange&, const kui::App&) { return false; });
}

}  // namespace kelvanor::desk::widgets
