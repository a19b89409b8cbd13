#include "kelvanor-desk-model/state/video_panel_state.hpp"

#include <algorithm>
#include <cmath>

#include "kelvanor-desk-model/persistence/persistent_storage.hpp"
#include "kelvanor-desk-model/state/cursor.hpp"

namespace kelvanor::desk {
namespace {

// The one pending save of the audio state: a later change restarts the wait.
struct PendingAudioSave {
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
        app.global_mut<PendingAudioSave>().timer = 0;
        if (auto live = weak.upgrade())
            app.notify(live->id());
    });
}

}  // namespace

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

bool toggle_mute(const kui::Entity<AudioState>& audio, kui::App& app) {
    const bool muted = app.update(audio, [](AudioState& state, auto&) {
        state.muted = !state.muted;
        return state.muted;
    });
    schedule_audio_save(audio, app);
    return muted;
}

bool seek_from_progress_bar(double pointer_x, double bar_left, double bar_width, kui::App& app) {
    const auto* cursor = app.try_global<CursorEntity>();
    if (cursor == nullptr || !(bar_width > 0) || !std::isfinite(bar_width))
        return false;
    return app.update(cursor->entity, [&](CursorState& state, CursorContext& cx) {
        const auto extent = cursor_extent(state, cx);
        if (!extent || std::abs(extent->second - extent->first) < progress_extent_epsilon)
            return false;
        const double fraction = std::clamp((pointer_x - bar_left) / bar_width, 0.0, 1.0);
        set_value(state, cx, extent->first + (extent->second - extent->first) * fraction, 0);
        return true;
    });
}

}  // namespace kelvanor::desk
