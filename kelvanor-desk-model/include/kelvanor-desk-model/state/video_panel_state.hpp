#pragma once
// The video panel's side of the app-wide state: its audio state ("audio_state": volume and mute)
// changed by the volume slider and the mute action, saved once a second after the last change of
// a series (the player reads the new values at once; only the save waits). The panel itself
// (player, decoder, overlay) is the video panel's.

#include <chrono>
#include <optional>

#include "kelvanor-desk-model/state/persisted_entities.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

inline constexpr std::chrono::seconds audio_save_delay{1};

struct AudioStateEntity {
    kui::Entity<AudioState> entity;
};

// The audio state kept across runs ("audio_state"), bound at its first use (the video panel's
// build) and kept app-wide from then on; none without the persistent storage. A missing or
// damaged stored value gives volume 1, not muted.
std::optional<kui::Entity<AudioState>> audio_state(kui::App& app);

// The slider's value: taken (and mute cleared) when it differs, when either side is not a
// number, or while muted; otherwise nothing changes and no save starts. True when it changed.
bool set_volume(const kui::Entity<AudioState>& audio, float volume, kui::App& app);
bool toggle_mute(const kui::Entity<AudioState>& audio, kui::App& app);

}  // namespace kelvanor::desk
