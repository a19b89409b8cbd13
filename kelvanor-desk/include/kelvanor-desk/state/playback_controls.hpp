#pragma once
// The playback controls of the analysis window: play or pause, the speed factor, the volume and
// mute. Playback follows the reference lap, else the first selected lap; the video panel and the
// assistant's playback commands change the controls only through this entity, whose change
// notice republishes the "playback" area.

#include "ui-framework/app.hpp"

namespace kelvanor::desk {

inline constexpr float playback_slowest_speed = 0.25F;
inline constexpr float playback_fastest_speed = 4.0F;

struct PlaybackControls {
    bool playing = false;
    float speed = 1.0F;
    float volume = 1.0F;
    bool muted = false;
    friend bool operator==(const PlaybackControls&, const PlaybackControls&) = default;
};

struct PlaybackControlsEntity {
    kui::Entity<PlaybackControls> entity;
};

void install_playback_controls(kui::App& app);

// Takes the controls; false (and no notice) when they are the ones in place.
bool set_playback_controls(kui::App& app, const PlaybackControls& controls);

}  // namespace kelvanor::desk
