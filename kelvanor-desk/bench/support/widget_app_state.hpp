#pragma once
// The app state a widget row reads (kit, settings, selection, track, lap data, cursor), with the
// given track in place, for the widget benchmarks.

#include "kelvanor-desk-model/lap_data/change_origin.hpp"
#include "kelvanor-desk-model/lap_data/revisioned_lap.hpp"
#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/state/app_settings.hpp"
#include "kelvanor-desk-model/state/cursor.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"
#include "orsolt-ui/init.hpp"

namespace kelvanor::desk::bench {

inline void install_widget_app_state(kui::App& app, const telemetry::TrackHandle& track) {
    orsolt::ui::init(app);
    install_interaction_changes(app);
    app.set_global(AppSettingsEntity{app.new_entity_with(AppSettings{})});
    install_selected_laps(app);
    install_track_state(app);
    install_lap_data_updates(app);
    install_cursor(app);
    std::optional<CurrentTrack> current;
    if (track)
        current = CurrentTrack{.track = track};
    track_state::set_track(std::move(current), false, true, app);
}

}  // namespace kelvanor::desk::bench
