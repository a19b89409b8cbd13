#pragma once
// The video panel's side of the app-wide state: its audio state ("audio_state": volume and mute)
// changed by the volume slider and the mute action, saved once a second after the last change of
// a series (the player reads the new values at once; only the save waits), and the place of its
// pop-out window ("popout_window_position"), saved whenever it changes. The panel itself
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

struct PopoutPositionEntity {
    kui::Entity<WindowPositionTracker> entity;
};

// The audio state kept across runs ("audio_state"), bound at its first use (the video panel's
// build) and kept app-wide from then on; none without the persistent storage. A missing or
// damaged stored value gives volume 1, not muted.
std::optional<kui::Entity<AudioState>> audio_state(kui::App& app);

// Where the pop-out window was last ("popout_window_position"), bound at its first use (the
// video panel's build) and kept app-wide from then on, so a window closed and opened again in
// the same run comes back where it was left; none without the persistent storage. A missing or
// damaged stored value gives no place (the window is then placed as a new one).
std::optional<kui::Entity<WindowPositionTracker>> popout_window_position(kui::App& app);
// Takes the window's new place; the binding writes it.
void remember_popout_position(const kui::Entity<WindowPositionTracker>& tracker,
                              WindowPositionTracker place, kui::App& app);

// The slider's value: taken (and mute cleared) when it differs, when either side is not a
// number, or while muted; otherwise nothing changes and no save starts. True when it changed.
bool set_volume(const kui::Entity<AudioState>& audio, float volume, kui::App& app);
bool toggle_mute(const kui::Entity<AudioState>& audio, kui::App& app);
// The volume and mute the playback controls were given elsewhere (the assistant's playback
// command): taken when either differs, saved as the panel's own changes are. True when it
// changed.
bool keep_audio(const kui::Entity<AudioState>& audio, float volume, bool muted, kui::App& app);

}  // namespace kelvanor::desk
