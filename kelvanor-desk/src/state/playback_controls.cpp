/*
 * Keeps the playback controls in one app-wide entity, which must be installed before they are set.
 */
#include "kelvanor-desk/state/playback_controls.hpp"

namespace kelvanor::desk {

void install_playback_controls(kui::App& app) {
    app.set_global(PlaybackControlsEntity{app.new_entity_with(PlaybackControls{})});
}

bool set_playback_controls(kui::App& app, const PlaybackControls& controls) {
    auto entity = app.global<PlaybackControlsEntity>().entity;
    // Equal controls return false without a notification, so observers hear only of real changes.
    if (entity.read(app) == controls)
        return false;
    app.update(entity, [&](PlaybackControls& state, kui::Context<PlaybackControls>& cx) {
        state = controls;
        cx.notify();
    });
    return true;
}

}  // namespace kelvanor::desk
