#pragma once
// The playback controls of the analysis window: play or pause, the speed factor, the volume and
// mute. Playback follows the reference lap, else the first selected lap; the video panel and the
// assistant's playback commands change the controls only through this entity, whose change
// notice republishes the "playback" area.

#include <cstddef>
#include <string_view>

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

// The area the controls are published under.
inline constexpr std::string_view playback_area = "playback";

struct PlaybackControlsEntity {
    kui::Entity<PlaybackControls> entity;
    // How many laps the video panel's clip membership holds (laps without clips too) and how
    // many clips they hold together (published with the controls); the panel keeps them.
    std::size_t lap_count = 0;
    std::size_t clip_count = 0;
};

void install_playback_controls(kui::App& app);

// Takes the controls; false (and no notice) when they are the ones in place.
bool set_playback_controls(kui::App& app, const PlaybackControls& controls);
// The video panel's lap and clip counts; a change is published.
void set_playback_membership_counts(kui::App& app, std::size_t laps, std::size_t clips);

}  // namespace kelvanor::desk
