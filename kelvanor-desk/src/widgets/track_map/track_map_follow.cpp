// What the track map hears of the app-wide state, and when a map that follows the car is asked
// to bring it into the middle again: the car moves with the cursor, with the cursor's axis,
// with the GPS sensor's offset and with the channel trace's new data, and another car may be
// the followed one once the selection is replaced or its reference or highlighted lap changes.
// Between those requests the map keeps whatever pan or zoom the person gave it.

#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/traces/lap_change_notice.hpp"
#include "kelvanor-desk/widgets/lap_change_reads.hpp"
#include "kelvanor-desk/widgets/track_map/track_map_view.hpp"

namespace kelvanor::desk::widgets {

std::vector<kui::Subscription> TrackMapView::observe_laps(kui::Context<TrackMapView>& cx) {
    const kui::App& app = cx.app();
    std::vector<kui::Subscription> subscriptions;
    if (const auto* updates = app.try_global<LapDataUpdatesEntity>())
        subscriptions.push_back(cx.template subscribe<LapDataUpdate>(
            updates->entity,
            [](TrackMapView& view, const auto&, const LapDataUpdate& update,
               kui::Context<TrackMapView>& c) { view.on_lap_data_update(update, c); }));
    subscriptions.push_back(cx.template subscribe<CursorEvent>(
        app.global<CursorEntity>().entity,
        [](TrackMapView& view, const auto&, const CursorEvent& event,
           kui::Context<TrackMapView>& c) { view.on_cursor_event(event, c); }));
    subscriptions.push_back(cx.template subscribe<SelectedLapsEvent>(
        app.global<SelectedLapsEntity>().entity,
        [](TrackMapView& view, const auto&, const SelectedLapsEvent& event,
           kui::Context<TrackMapView>& c) { view.on_selection_event(event, c); }));
    if (const auto* settings = app.try_global<AppSettingsEntity>())
        subscriptions.push_back(cx.template subscribe<AppSettingsChange>(
            settings->entity,
            [](TrackMapView& view, const auto&, const AppSettingsChange& change,
               kui::Context<TrackMapView>& c) { view.on_app_settings_event(change, c); }));
    return subscriptions;
}

// Both traces are offered every update. New data of the channel trace may move the followed
// car (a live lap that grew); the map also draws again for a selected lap, whose path it draws.
void TrackMapView::on_lap_data_update(const LapDataUpdate& update, kui::Context<TrackMapView>& cx) {
    const traces::LapChange change = traces::lap_change_notice(update);
    const bool offset_changed = offset_trace_ && offset_trace_->handle_lap_change(change);
    const bool channel_changed = channel_trace_ && channel_trace_->handle_lap_change(change);
    if (channel_changed)
        recentre_requested_ = saved_.following_car;
    if (channel_changed || offset_changed || selection_holds_lap(cx.app(), change))
        cx.notify();
}

// Every selection event draws the map again. The followed lap is the reference, the highlighted or
// the first drawn lap, so a new selection, reference or highlighted lap may put another car in
// the middle.
void TrackMapView::on_selection_event(SelectedLapsEvent event, kui::Context<TrackMapView>& cx) {
    // A new selection shares little with the laps drawn before; a map no longer following
    // fits the new laps rather than the place its car was last seen.
    if (event == SelectedLapsEvent::Replaced) {
        caches_outdated_ = true;
        if (!saved_.following_car)
            viewport_.fit_centre.reset();
    }
    if (event == SelectedLapsEvent::Replaced || event == SelectedLapsEvent::ReferenceChanged ||
        event == SelectedLapsEvent::HighlightChanged)
        recentre_requested_ = saved_.following_car;
    cx.notify();
}

// Every cursor event draws the map again (the cars and the hover marker sit at the cursor); a
// moved cursor or another axis moves the followed car.
void TrackMapView::on_cursor_event(CursorEvent event, kui::Context<TrackMapView>& cx) {
    if (event == CursorEvent::ValueChanged || event == CursorEvent::AxisChanged)
        recentre_requested_ = saved_.following_car;
    cx.notify();
}

// The car's width sets the width of the lap bands; the GPS sensor's offset moves every car.
void TrackMapView::on_app_settings_event(AppSettingsChange change, kui::Context<TrackMapView>& cx) {
    if (change.kind == AppSettingsChange::offset)
        recentre_requested_ = saved_.following_car;
    if (change.kind == AppSettingsChange::offset || change.kind == AppSettingsChange::width)
        cx.notify();
}

}  // namespace kelvanor::desk::widgets
