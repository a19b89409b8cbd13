#include "kelvanor-desk/video/video_panel.hpp"

#include <algorithm>
#include <chrono>

#include "kelvanor-desk/lap_data/revisioned_lap.hpp"
#include "kelvanor-desk/state/cursor.hpp"
#include "kelvanor-desk/state/playback_controls.hpp"
#include "kelvanor-desk/video/video_window.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/img.hpp"
#include "ui-framework/text_element.hpp"

namespace kelvanor::desk {

namespace {

using namespace std::chrono_literals;

constexpr auto poll_interval = 16ms;
constexpr ChangeOrigin playback_origin = 4;

struct WantedClip {
    LapHandle lap;
    std::string path;
};

// The clips of the selected laps' outings in selection order, at most four, of at most 16 laps.
std::vector<WantedClip> wanted_clips(const kui::App& app) {
    const SelectedLaps& laps = app.global<SelectedLapsEntity>().entity.read(app);
    std::vector<WantedClip> wanted;
    const std::size_t visited = std::min(laps.entries.size(), video_panel_most_laps);
    for (std::size_t i = 0; i < visited && wanted.size() < video_panel_most_clips; ++i) {
        const LapHandle& lap = laps.entries[i].lap;
        const auto view = lap_data(app, lap);
        if (!view)
            continue;
        for (std::string& name : view->attached_names()) {
            if (wanted.size() == video_panel_most_clips)
                break;
            wanted.push_back({lap, std::move(name)});
        }
    }
    return wanted;
}

bool playing(const kui::App& app) {
    return app.global<PlaybackControlsEntity>().entity.read(app).playing;
}

kui::AnyElement clip_tile(VideoClip& clip, std::size_t index,
                          const kui::WeakEntity<VideoPanel>& panel) {
    auto tile = kui::div();
    tile.id(kui::ElementId("video-tile", index)).w_full().flex_shrink_0().overflow_hidden();
    tile.on_click(
        [panel, lap = clip.lap()](const kui::ClickEvent& click, kui::Window&, kui::App& app) {
            (void)app.update(panel, [&](VideoPanel& p, kui::Context<VideoPanel>& cx) {
                p.click_tile(click.click_count(), lap, cx);
            });
        });
    if (clip.failure()) {
        tile.child(kui::text(kui::SharedString("Failed to load video: " + *clip.failure())));
    } else if (auto picture = clip.picture()) {
        // The whole picture at the tile's width, in its own proportions.
        const float ratio =
            static_cast<float>(picture->width) / static_cast<float>(std::max(picture->height, 1));
        auto image = kui::img(std::move(picture));
        image.w_full().aspect_ratio(ratio);
        tile.child(std::move(image));
    }
    return kui::into_any(std::move(tile));
}

}  // namespace

kui::Entity<VideoPanel> VideoPanel::create(kui::App& app) {
    return app.new_entity<VideoPanel>([&](kui::Context<VideoPanel>& cx) {
        VideoPanel panel;
        SpawnedNavigation spawned = spawn_playback_navigation(panel.navigation_generation_);
        panel.navigation_ = std::move(spawned.navigation);
        const auto& selection = app.global<SelectedLapsEntity>().entity;
        const auto& cursor = app.global<CursorEntity>().entity;
        const auto& controls = app.global<PlaybackControlsEntity>().entity;
        panel.subscriptions_.push_back(
            cx.observe(selection, [](VideoPanel& p, const auto&, auto& c) { p.rebuild_clips(c); }));
        panel.subscriptions_.push_back(cx.template subscribe<SelectedLapsEvent>(
            selection, [](VideoPanel& p, const auto&, const SelectedLapsEvent&, auto& c) {
                p.rebuild_clips(c);
            }));
        panel.subscriptions_.push_back(cx.template subscribe<CursorEvent>(
            cursor, [](VideoPanel& p, const auto&, const CursorEvent& event, auto& c) {
                if (event == CursorEvent::ValueChanged || event == CursorEvent::AxisChanged)
                    p.follow_cursor(c);
            }));
        panel.subscriptions_.push_back(
            cx.observe(cursor, [](VideoPanel& p, const auto&, auto& c) { p.follow_cursor(c); }));
        panel.subscriptions_.push_back(
            cx.observe(controls, [](VideoPanel& p, const auto&, auto& c) {
                p.schedule_poll(c);
                c.notify();
            }));
        if (const auto* updates = app.try_global<LapDataUpdatesEntity>())
            panel.subscriptions_.push_back(cx.template subscribe<LapDataUpdate>(
                updates->entity, [](VideoPanel& p, const auto&, const LapDataUpdate&, auto& c) {
                    p.rebuild_clips(c);
                }));
        app.defer([weak = cx.weak_entity()](kui::App& a) {
            (void)a.update(weak,
                           [](VideoPanel& p, kui::Context<VideoPanel>& c) { p.rebuild_clips(c); });
        });
        return panel;
    });
}

VideoPanel::~VideoPanel() {
    if (navigation_ && navigation_->stop)
        navigation_->stop->store(true);
}

void VideoPanel::rebuild_clips(kui::Context<VideoPanel>& cx) {
    std::vector<WantedClip> wanted = wanted_clips(cx.app());
    std::vector<std::unique_ptr<VideoClip>> kept;
    for (WantedClip& want : wanted) {
        auto same = std::find_if(clips_.begin(), clips_.end(), [&](const auto& clip) {
            return clip && clip->lap().same_lap(want.lap) && clip->path() == want.path;
        });
        if (same != clips_.end()) {
            kept.push_back(std::move(*same));
        } else {
            kept.push_back(std::make_unique<VideoClip>(want.lap, want.path, cx.app()));
            kept.back()->follow_cursor(cx.app());
        }
    }
    // What is left in the old list is no longer wanted: those clips close here.
    bool changed = kept.size() != clips_.size();
    for (const auto& dropped : clips_)
        changed = changed || dropped != nullptr;
    clips_ = std::move(kept);
    if (changed)
        cx.notify();
    schedule_poll(cx);
}

void VideoPanel::follow_cursor(kui::Context<VideoPanel>& cx) {
    for (auto& clip : clips_)
        clip->follow_cursor(cx.app());
    schedule_poll(cx);
}

bool VideoPanel::busy(const kui::App& app) const {
    if (navigation_out_ || (playing(app) && !clips_.empty()))
        return true;
    return std::any_of(clips_.begin(), clips_.end(), [](const auto& c) { return c->waiting(); });
}

void VideoPanel::schedule_poll(kui::Context<VideoPanel>& cx) {
    if (poll_scheduled_ || !busy(cx.app()))
        return;
    poll_scheduled_ = true;
    kui::App& app = cx.app();
    app.foreground().post_after(poll_interval, [&app, weak = cx.weak_entity()] {
        (void)app.update(weak, [](VideoPanel& p, kui::Context<VideoPanel>& c) {
            p.poll_scheduled_ = false;
            p.poll(c);
        });
    });
}

void VideoPanel::poll(kui::Context<VideoPanel>& cx) {
    bool changed = false;
    for (auto& clip : clips_)
        changed = clip->poll(cx.app()) || changed;
    if (navigation_) {
        if (std::optional<NavigationReply> reply = navigation_->replies.try_receive()) {
            navigation_out_ = false;
            apply_navigation(*reply, cx);
        }
    }
    const bool now_playing = playing(cx.app());
    if (now_playing && !was_playing_)
        ++anchor_key_;  // a new play starts its clock where the cursor is
    was_playing_ = now_playing;
    if (now_playing && !navigation_out_)
        send_navigation(NavigationMode::play, cx);
    drive_audio(cx.app());
    if (changed)
        cx.notify();
    schedule_poll(cx);
}

void VideoPanel::drive_audio(const kui::App& app) {
    if (clips_.empty() || !clips_.front()->is_open()) {
        audible_->store(false);
        if (audio_ && audio_path_ && clips_.empty()) {
            audio_->unload(true);
            audio_path_.reset();
        }
        return;
    }
    const PlaybackControls& controls = app.global<PlaybackControlsEntity>().entity.read(app);
    const float volume = controls.muted ? 0.0F : controls.volume;
    if (!audio_) {
        auto created = media::AudioPlayer::create(volume, controls.speed, audible_);
        if (!created)
            return;  // no sound this time; the video plays on
        audio_.emplace(std::move(*created));
        audio_speed_ = controls.speed;
        audio_volume_ = volume;
    }
    if (controls.speed != audio_speed_) {
        audio_->set_speed(true, controls.speed);
        audio_speed_ = controls.speed;
    }
    if (volume != audio_volume_) {
        audio_->set_volume(false, volume);
        audio_volume_ = volume;
    }
    audible_->store(controls.playing && volume > 0.0F);
    const VideoClip& clip = *clips_.front();
    const std::int64_t position = clip.target_position_us().value_or(0);
    if (audio_path_ != clip.path()) {
        audio_->load(clip.path(), position);
        audio_path_ = clip.path();
    } else {
        audio_->seek(false, position);
    }
}

void VideoPanel::play_pause(kui::App& app) {
    PlaybackControls controls = app.global<PlaybackControlsEntity>().entity.read(app);
    controls.playing = !controls.playing;
    set_playback_controls(app, controls);
}

void VideoPanel::toggle_mute(kui::App& app) {
    PlaybackControls controls = app.global<PlaybackControlsEntity>().entity.read(app);
    controls.muted = !controls.muted;
    set_playback_controls(app, controls);
}

void VideoPanel::click_tile(int count, const LapHandle& lap, kui::Context<VideoPanel>& cx) {
    kui::App& app = cx.app();
    const CursorState& cursor = app.global<CursorEntity>().entity.read(app);
    if (count == 1) {
        click_saved_ = ClickSaved{playing(app), cursor.value, cursor.axis};
        play_pause(app);
        return;
    }
    if (count != 2)
        return;
    if (const std::optional<ClickSaved> saved = std::exchange(click_saved_, std::nullopt)) {
        if (playing(app) != saved->playing)
            play_pause(app);
        if (!saved->playing && cursor.axis == saved->axis && cursor.value != saved->cursor)
            app.update(app.global<CursorEntity>().entity, [&](CursorState& c, CursorContext& ccx) {
                set_value(c, ccx, saved->cursor, playback_origin);
            });
    }
    app.update(app.global<SelectedLapsEntity>().entity,
               [&](SelectedLaps& s, SelectionContext& scx) {
                   const bool shown = s.fullscreen && s.fullscreen->same_lap(lap);
                   set_fullscreen_lap(s, scx, shown ? std::nullopt : std::optional(lap));
               });
}

void VideoPanel::toggle_fullscreen(kui::App& app) {
    const SelectedLaps& laps = app.global<SelectedLapsEntity>().entity.read(app);
    std::optional<LapHandle> chosen;
    if (!laps.fullscreen) {
        const std::optional<LapHandle> highlighted = highlighted_lap(laps);
        for (const auto& clip : clips_) {
            if (!chosen)
                chosen = clip->lap();
            if (highlighted && clip->lap().same_lap(*highlighted))
                chosen = clip->lap();
        }
        if (!chosen)
            return;  // no tile to show
    }
    app.update(app.global<SelectedLapsEntity>().entity,
               [&](SelectedLaps& s, SelectionContext& scx) { set_fullscreen_lap(s, scx, chosen); });
}

bool VideoPanel::fullscreen(const kui::App& app) const {
    const SelectedLaps& laps = app.global<SelectedLapsEntity>().entity.read(app);
    return laps.fullscreen && std::any_of(clips_.begin(), clips_.end(), [&](const auto& clip) {
               return clip->lap().same_lap(*laps.fullscreen);
           });
}

void VideoPanel::step_frame(bool forward, kui::Context<VideoPanel>& cx) {
    if (playing(cx.app()))
        play_pause(cx.app());
    if (navigation_out_)
        return;
    send_navigation(forward ? NavigationMode::step_forward : NavigationMode::step_back, cx);
    schedule_poll(cx);
}

std::optional<LapHandle> VideoPanel::playback_lap(const kui::App& app) const {
    const SelectedLaps& laps = app.global<SelectedLapsEntity>().entity.read(app);
    if (laps.reference)
        return laps.reference;
    if (!laps.entries.empty())
        return laps.entries.front().lap;
    return std::nullopt;
}

void VideoPanel::send_navigation(NavigationMode mode, kui::Context<VideoPanel>& cx) {
    const kui::App& app = cx.app();
    const std::optional<LapHandle> lap = playback_lap(app);
    const auto view = lap ? lap_data(app, *lap) : nullptr;
    if (!navigation_ || !view)
        return;
    const CursorState& cursor = app.global<CursorEntity>().entity.read(app);
    const SelectedLaps& laps = app.global<SelectedLapsEntity>().entity.read(app);
    const PlaybackControls& controls = app.global<PlaybackControlsEntity>().entity.read(app);
    NavigationRequest request;
    request.view = view->share();
    request.tick_time = std::chrono::steady_clock::now();
    request.position = cursor.value;
    request.axis = lap_axis_of(cursor.axis);
    request.generation = navigation_generation_->load();
    request.anchor_key = anchor_key_;
    request.lap_start = lap_start_on_axis(laps, lap->id(), cursor.axis);
    request.speed =
        std::clamp<double>(controls.speed, playback_slowest_speed, playback_fastest_speed);
    request.mode = mode;
    if (navigation_->send(std::move(request)))
        navigation_out_ = true;
    else
        notify_video_navigation_busy(cx.app());
}

void VideoPanel::apply_navigation(const NavigationReply& reply, kui::Context<VideoPanel>& cx) {
    kui::App& app = cx.app();
    if (reply.exhausted && playing(app)) {
        PlaybackControls controls = app.global<PlaybackControlsEntity>().entity.read(app);
        controls.playing = false;
        set_playback_controls(app, controls);
        return;
    }
    if (!reply.axis)
        return;
    app.update(app.global<CursorEntity>().entity, [&](CursorState& cursor, CursorContext& c) {
        set_value(cursor, c, reply.position, playback_origin);
    });
}

void install_video_panel(kui::App& app) {
    app.set_global(VideoPanelEntity{VideoPanel::create(app)});
}

kui::AnyElement VideoPanel::render(kui::Window&, kui::Context<VideoPanel>& cx) {
    const kui::App& app = cx.app();
    const bool full = fullscreen(app);
    const std::optional<LapHandle> shown =
        app.global<SelectedLapsEntity>().entity.read(app).fullscreen;
    auto area = kui::div();
    area.id("video-area").flex().flex_col().flex_1().w_full().overflow_hidden();
    for (std::size_t i = 0; i < clips_.size(); ++i)
        if (!full || clips_[i]->lap().same_lap(*shown))
            area.child(clip_tile(*clips_[i], i, cx.weak_entity()));
    auto panel = kui::div();
    panel.id("video-panel").flex().flex_col().size_full();
    if (!full) {
        auto header = kui::div();
        header.id("video-panel-header")
            .flex()
            .flex_row()
            .items_center()
            .px(kui::px(8))
            .child(kui::text(kui::SharedString(video_panel_title)));
        panel.child(std::move(header));
    }
    panel.child(std::move(area));
    return kui::into_any(std::move(panel));
}

}  // namespace kelvanor::desk
