#include "kelvanor-desk-model/state/playback_controls.hpp"

#include "kelvanor-desk-model/state/publication_requests.hpp"
#include "kelvanor-desk-model/state/video_panel_state.hpp"

namespace kelvanor::desk {

namespace {

// The kept audio follows the controls: a new volume (which unmutes, as the slider does), then
// the mute as the controls have it.
void keep_audio(const kui::Entity<AudioState>& audio, const PlaybackControls& before,
                const PlaybackControls& after, kui::App& app) {
    if (after.volume != before.volume)
        (void)set_volume(audio, after.volume, app);
    if (audio.read(app).muted != after.muted)
        (void)toggle_mute(audio, app);
}

}  // namespace

void install_playback_controls(kui::App& app) {
    PlaybackControls controls;
    // The one kept audio state, which the video panel reads too: registered once per storage.
    std::optional<kui::Entity<AudioState>> audio = audio_state(app);
    if (audio) {
        controls.volume = audio->read(app).volume;
        controls.muted = audio->read(app).muted;
    }
    app.set_global(PlaybackControlsEntity{
        .entity = app.new_entity_with(controls), .clip_count = 0, .audio = std::move(audio)});
}

bool set_playback_controls(kui::App& app, const PlaybackControls& controls) {
    const auto& global = app.global<PlaybackControlsEntity>();
    auto entity = global.entity;
    const PlaybackControls before = entity.read(app);
    if (before == controls)
        return false;
    if (const auto audio = global.audio)
        keep_audio(*audio, before, controls, app);
    app.update(entity, [&](PlaybackControls& state, kui::Context<PlaybackControls>& cx) {
        state = controls;
        cx.notify();
    });
    return true;
}

void set_playback_clip_count(kui::App& app, std::size_t clips) {
    if (!app.has_global<PlaybackControlsEntity>())
        return;
    auto& controls = app.global_mut<PlaybackControlsEntity>();
    if (controls.clip_count == clips)
        return;
    controls.clip_count = clips;
    request_area_publication(app, playback_area);
}

}  // namespace kelvanor::desk
