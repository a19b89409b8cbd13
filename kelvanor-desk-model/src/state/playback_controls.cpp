/*
 * Keeps the playback controls in an entity behind an app global, with the lap and clip counts
 * beside it in the global itself. Both setters compare first, so an unchanged value causes no
 * notification or publication request.
 */
#include "kelvanor-desk-model/state/playback_controls.hpp"

#include "kelvanor-desk-model/state/publication_requests.hpp"

namespace kelvanor::desk {

void install_playback_controls(kui::App& app) {
    app.set_global(PlaybackControlsEntity{app.new_entity_with(PlaybackControls{})});
}

bool set_playback_controls(kui::App& app, const PlaybackControls& controls) {
    // Needs install_playback_controls to have run first, unlike the count setter below, which does
    // nothing without the global.
    auto entity = app.global<PlaybackControlsEntity>().entity;
    if (entity.read(app) == controls)
        return false;
    app.update(entity, [&](PlaybackControls& state, kui::Context<PlaybackControls>& cx) {
        state = controls;
        cx.notify();
    });
    return true;
}

void set_playback_membership_counts(kui::App& app, std::size_t laps, std::size_t clips) {
    if (!app.has_global<PlaybackControlsEntity>())
        return;
    auto& controls = app.global_mut<PlaybackControlsEntity>();
    if (controls.lap_count == laps && controls.clip_count == clips)
        return;
    controls.lap_count = laps;
    controls.clip_count = clips;
    request_area_publication(app, playback_area);
}

}  // namespace kelvanor::desk
