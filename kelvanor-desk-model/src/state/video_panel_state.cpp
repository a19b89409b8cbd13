/*
 * Holds the video panel's audio state and popout position as app-wide entities registered with
 * persistent storage on first request. Audio changes update the entity at once but put off the
 * notification that saves it, so a run of quick changes ends in one save. The popout position is
 * notified immediately.
 */
#include "kelvanor-desk-model/state/video_panel_state.hpp"

#include "kelvanor-desk-model/persistence/persistent_storage.hpp"

namespace kelvanor::desk {
namespace {

// The one pending save of the audio state: a later change restarts the wait.
struct PendingAudioSave {
    // Zero means that no save is waiting.
    std::uint64_t timer = 0;
};

void schedule_audio_save(const kui::Entity<AudioState>& audio, kui::App& app) {
    if (!app.has_global<PendingAudioSave>())
        app.set_global(PendingAudioSave{});
    auto& pending = app.global_mut<PendingAudioSave>();
    if (pending.timer != 0)
        app.foreground().cancel_timer(pending.timer);
    // "audio_state" is written when its entity is notified.
    pending.timer = app.foreground().post_after(audio_save_delay, [&app, weak = audio.downgrade()] {
        // Cleared first, so that a later change does not try to cancel a timer that has already
        // fired. The weak handle keeps a waiting save from holding the entity alive; if the entity
        // is gone, nothing is notified.
        app.global_mut<PendingAudioSave>().timer = 0;
        if (auto live = weak.upgrade())
            app.notify(live->id());
    });
}

}  // namespace

// Returns the same entity on each call once it is registered. Without persistent storage nothing
// is remembered, so a call made after storage is installed can still succeed.
std::optional<kui::Entity<AudioState>> audio_state(kui::App& app) {
    if (const auto* held = app.try_global<AudioStateEntity>())
        return held->entity;
    if (!app.has_global<PersistentStorage>())
        return std::nullopt;
    auto entity =
        app.global_mut<PersistentStorage>().register_entity<AudioState>(audio_state_key, app);
    app.set_global(AudioStateEntity{entity});
    return entity;
}

std::optional<kui::Entity<WindowPositionTracker>> popout_window_position(kui::App& app) {
    if (const auto* held = app.try_global<PopoutPositionEntity>())
        return held->entity;
    if (!app.has_global<PersistentStorage>())
        return std::nullopt;
    auto entity = app.global_mut<PersistentStorage>().register_entity<WindowPositionTracker>(
        popout_window_position_key, app);
    app.set_global(PopoutPositionEntity{entity});
    return entity;
}

void remember_popout_position(const kui::Entity<WindowPositionTracker>& tracker,
                              WindowPositionTracker place, kui::App& app) {
    // "popout_window_position" is written when its entity is notified, changed or not.
    app.update(tracker, [&](WindowPositionTracker& state, kui::Context<WindowPositionTracker>& cx) {
        state = std::move(place);
        cx.notify();
    });
}

// Setting a volume also unmutes: at 0.5 and muted, setting 0.5 again still clears the mute and
// returns true. Only an equal volume with sound already on returns false and schedules no save.
bool set_volume(const kui::Entity<AudioState>& audio, float volume, kui::App& app) {
    const AudioState& now = audio.read(app);
    // A NaN on either side compares unequal.
    if (!(volume != now.volume) && !now.muted)
        return false;
    app.update(audio, [&](AudioState& state, auto&) {
        state.volume = volume;
        state.muted = false;
    });
    schedule_audio_save(audio, app);
    return true;
}

// Takes the volume and the mute flag as given, so unlike set_volume it can change the volume and
// stay muted.
bool keep_audio(const kui::Entity<AudioState>& audio, float volume, bool muted, kui::App& app) {
    const AudioState& now = audio.read(app);
    // A NaN on either side compares unequal.
    if (!(volume != now.volume) && muted == now.muted)
        return false;
    app.update(audio, [&](AudioState& state, auto&) {
        state.volume = volume;
        state.muted = muted;
    });
    schedule_audio_save(audio, app);
    return true;
}

// A toggle is a change by nature, so it always schedules a save; the result is the new mute state.
bool toggle_mute(const kui::Entity<AudioState>& audio, kui::App& app) {
    const bool muted = app.update(audio, [](AudioState& state, auto&) {
        state.muted = !state.muted;
        return state.muted;
    });
    schedule_audio_save(audio, app);
    return muted;
}

}  // namespace kelvanor::desk
