#include "kelvanor-desk/video/video_panel.hpp"

#include <algorithm>
#include <chrono>

#include "kelvanor-desk-model/lap_data/change_origin.hpp"
#include "kelvanor-desk-model/lap_data/revisioned_lap.hpp"
#include "kelvanor-desk-model/state/cursor.hpp"
#include "kelvanor-desk-model/state/playback_controls.hpp"
#include "kelvanor-desk-model/state/video_panel_state.hpp"
#include "kelvanor-desk/components/widget_header_bar.hpp"
#include "kelvanor-desk/page/view_bounds.hpp"
#include "kelvanor-desk/video/video_overlay_bar.hpp"
#include "kelvanor-desk/video/video_popout.hpp"
#include "kelvanor-desk/video/video_selection_part.hpp"
#include "kelvanor-desk/video/video_tile_layout.hpp"
#include "kelvanor-desk/video/video_window.hpp"
#include "orsolt-ui/button/button.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/icon/icon_name.hpp"
#include "telemetry-lib/util/log.hpp"
#include "ui-framework/canvas.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/img.hpp"
#include "ui-framework/text_element.hpp"

namespace kelvanor::desk {

using orsolt::ui::IconName;

namespace {

namespace design = orsolt::ui::design;
namespace kit = orsolt::ui;
using namespace std::chrono_literals;

// Sixty ticks a second at most: playback asks the navigation thread no more often.
constexpr std::chrono::nanoseconds poll_interval{16'666'667};
constexpr ChangeOrigin user_origin = 0;
constexpr ChangeOrigin playback_origin = 4;
constexpr float volume_step = 0.05F;
constexpr float speed_step = 0.05F;

bool playing(const kui::App& app) {
    return app.global<PlaybackControlsEntity>().entity.read(app).playing;
}

// Puts a value set elsewhere (the assistant, the speed button) into the slider that shows it.
void show_in_slider(kui::App& app, const kui::Entity<kit::SliderState>& slider, float value) {
    if (app.read(slider).value() == kit::SliderValue::single(value))
        return;
    app.update(slider, [&](kit::SliderState& s, kui::Context<kit::SliderState>& c) {
        s.set_value(kit::SliderValue::single(value), c);
    });
}

constexpr const char* no_video_text = "No laps with videos selected";
constexpr float unknown_picture_ratio = 16.0F / 9.0F;
// The lap-coloured frame round each tile, in design pixels (14 to the rem).
constexpr float tile_border_design_px = 2.0F;
// Keeps a failure's text off the tile's coloured frame.
constexpr float tile_note_padding_rems = 0.5F;

// How long the playback controls take to fade in or out.
kui::Duration disclosure_duration() {
    return design::design_motion("disclosure_ms");
}

std::uint64_t color_index_of(const kui::App& app, const LapHandle& lap) {
    for (const SelectedLapEntry& entry : app.global<SelectedLapsEntity>().entity.read(app).entries)
        if (entry.lap.same_lap(lap))
            return entry.color_index;
    return 0;
}

// How one tile is sized in its box: filling it (full screen), by the box's height (a row) or
// by its width (a column), the other side from the tile's aspect.
enum class TileFit : std::uint8_t { whole_box, height, width };

// A clip that could not be opened has no picture: its tile keeps the lap's place and border
// and says why in its middle, above the control bar while the bar shows (a missing file names
// itself and where it was looked for).
kui::AnyElement clip_failure_note(const std::string& failure) {
    auto note = design::apply_type_spec(kui::div(), design::TypeRole::T2);
    note.flex_shrink_0()
        .px(kui::rems(tile_note_padding_rems))
        .whitespace_normal()
        .text_center()
        .text_color(design::design_color("support"))
        .child(kui::text(kui::SharedString(failure)));
    return kui::into_any(std::move(note));
}

// How much of the tile, up from its foot, the control bar covers, as both were last laid out;
// 0 while the bar is hidden or lies elsewhere.
float covered_by_bar_px(kui::EntityId tile, const std::optional<OverlayRect>& bar) {
    const std::optional<kui::Bounds> bounds = ViewBounds::bounds(tile);
    if (!bar || !bounds || !(bar->height > 0.0F) || bar->x >= bounds->right() ||
        bar->x + bar->width <= bounds->left())
        return 0.0F;
    return std::clamp(bounds->bottom() - bar->y, 0.0F, bounds->size.height);
}

// The failure note in the part of the tile above the control bar, over the bar's shade: the
// bar's times and buttons never lie on its lines. Centred by two spacers that give way first,
// so that in a room lower than the note its first lines stay at the tile's top, not above it.
kui::AnyElement note_above_bar(const std::string& failure, float covered_px) {
    const auto spacer = [] {
        auto space = kui::div();
        space.flex_grow(1.0F).flex_shrink(1.0F).flex_basis(kui::px(0)).min_h(kui::px(0));
        return space;
    };
    auto note = clip_failure_note(failure);
    auto room = kui::div();
    room.absolute()
        .left(kui::px(0))
        .right(kui::px(0))
        .top(kui::px(0))
        .bottom(kui::px(covered_px))
        .flex()
        .flex_col()
        .items_center()
        .child(spacer())
        .child(std::move(note))
        .child(spacer());
    return kui::into_any(std::move(room));
}

// The lap's tile, showing `clip`, its place recorded as the lap's on screen. Outside full
// screen it takes the lap's proportions (`aspect`), which its box was laid out for. `bar` is
// where the control bar was last laid out, while it shows.
kui::AnyElement clip_tile(VideoClip& clip, const kui::WeakEntity<VideoPanel>& panel,
                          const kui::App& app, TileFit fit, float aspect,
                          std::optional<kui::AnyElement> shade, std::optional<OverlayRect> bar) {
    auto tile = kui::div();
    tile.id(video_tile_id(clip.lap().id()))
        .relative_position()
        .flex()
        .items_center()
        .justify_center()
        .flex_shrink_0()
        .overflow_hidden()
        .border(kui::rems(tile_border_design_px / design::design_px_per_rem))
        .border_color(lap_color(color_index_of(app, clip.lap())));
    if (fit == TileFit::whole_box)
        tile.size_full();
    else if (fit == TileFit::height)
        tile.h_full().aspect_ratio(aspect);
    else
        tile.w_full().aspect_ratio(aspect);
    tile.on_click(
        [panel, lap = clip.lap()](const kui::ClickEvent& click, kui::Window&, kui::App& app) {
            (void)app.update(panel, [&](VideoPanel& p, kui::Context<VideoPanel>& cx) {
                // An open slider lies over the tile: a press on it is no click on the video.
                if (p.overlay().press_on_controls)
                    return;
                p.click_tile(click.click_count(), lap, cx);
            });
        });
    auto picture = clip.picture();
    const bool shows_picture = picture != nullptr;
    if (shows_picture) {
        // The picture fills the tile; a lap filmed at several proportions shows the widest.
        auto image = kui::img(std::move(picture));
        image.size_full();
        tile.child(std::move(image));
    }
    tile.child(view_bounds_probe(clip.lap().id()));
    if (shade)
        tile.child(std::move(*shade));
    if (!shows_picture && clip.failure())
        tile.child(note_above_bar(*clip.failure(), covered_by_bar_px(clip.lap().id(), bar)));
    return kui::into_any(std::move(tile));
}

}  // namespace

kui::Entity<VideoPanel> VideoPanel::create(kui::App& app) {
    return app.new_entity<VideoPanel>([&](kui::Context<VideoPanel>& cx) {
        VideoPanel panel;
        SpawnedNavigation spawned = spawn_playback_navigation(panel.navigation_generation_);
        if (!spawned.navigation)
            telemetry::module_logger("kelvanor_desk::video_panel")->error("{}", spawned.error);
        panel.navigation_ = std::move(spawned.navigation);
        const auto& selection = app.global<SelectedLapsEntity>().entity;
        const auto& cursor = app.global<CursorEntity>().entity;
        const auto& controls = app.global<PlaybackControlsEntity>().entity;
        panel.subscriptions_.push_back(
            cx.observe(selection, [](VideoPanel& p, const auto&, auto& c) { p.rebuild_clips(c); }));
        panel.subscriptions_.push_back(cx.template subscribe<SelectedLapsEvent>(
            selection, [](VideoPanel& p, const auto&, const SelectedLapsEvent& event, auto& c) {
                // Any change of the selection moves what the panel plays: a staged change of its
                // clips prepared before it no longer holds.
                ++p.controls_revision_;
                p.rebuild_clips(c);
                // A lap moved along the axis shows another moment of its video at the cursor.
                if (event == SelectedLapsEvent::OffsetChanged)
                    p.follow_resting_clips([](const VideoClip&) { return true; }, c);
                // Another lap highlighted is activity: controls hidden under the pointer show
                // again, and their auto-hide starts over.
                if (event == SelectedLapsEvent::HighlightChanged) {
                    p.refresh_overlay(c);
                    c.notify();
                }
            }));
        // Every change of the cursor notifies once: one look-up per change, so that the answer
        // to it is not outdated by a second count of the same change.
        panel.subscriptions_.push_back(
            cx.observe(cursor, [](VideoPanel& p, const auto&, auto& c) { p.follow_cursor(c); }));
        panel.seen_controls_ = controls.read(app);
        panel.make_sliders(cx);
        panel.subscriptions_.push_back(
            cx.observe(controls, [](VideoPanel& p, const auto&, auto& c) {
                // Starting, stopping or muting playback, from wherever, is activity over the
                // video: hidden controls show again under the pointer, and their auto-hide
                // follows the new playing state.
                const PlaybackControls& now =
                    c.app().template global<PlaybackControlsEntity>().entity.read(c.app());
                const bool activity =
                    now.playing != p.seen_controls_.playing || now.muted != p.seen_controls_.muted;
                p.note_control_change(c.app());
                if (activity)
                    p.refresh_overlay(c);
                ++p.controls_revision_;
                p.follow_controls_in_sliders(c.app());
                p.follow_speed(c.app());
                p.schedule_poll(c);
                c.notify();
            }));
        panel.popout_position_ = popout_window_position(app);
        if (const auto* updates = app.try_global<LapDataUpdatesEntity>())
            panel.subscriptions_.push_back(cx.template subscribe<LapDataUpdate>(
                updates->entity,
                [](VideoPanel& p, const auto&, const LapDataUpdate& update, auto& c) {
                    p.rebuild_clips(c);
                    p.follow_lap_data(update.lap, c);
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

// Every readable selected lap with the clips of its outing's videos; a lap keeps the clips it
// had. No limit applies here: the staged changes of the lap selection bound how many laps and
// clips they bring, and every lap selected otherwise is counted and shown. The tiles put the
// highlighted lap first.
void VideoPanel::rebuild_clips(kui::Context<VideoPanel>& cx) {
    kui::App& app = cx.app();
    const SelectedLaps& laps = app.global<SelectedLapsEntity>().entity.read(app);
    const double speed = app.global<PlaybackControlsEntity>().entity.read(app).speed;
    ClipMembership next;
    for (const SelectedLapEntry& entry : laps.entries) {
        const LapHandle& lap = entry.lap;
        const auto view = lap_data(app, lap);
        if (!view)
            continue;
        LapClips& lap_clips = next[lap.id()];
        for (std::string& name : view->attached_names()) {
            std::shared_ptr<VideoClip> clip = find_clip(membership_, lap.id(), name);
            if (!clip)
                clip = std::make_shared<VideoClip>(lap, name, speed, app, std::nullopt,
                                                   clip_redraw(cx.weak_entity(), app));
            lap_clips.emplace_back(std::move(name), std::move(clip));
        }
    }
    std::vector<std::shared_ptr<VideoClip>> left_out;
    for (const auto& [lap, clips] : membership_)
        for (const auto& [name, clip] : clips)
            if (find_clip(next, lap, name) != clip)
                left_out.push_back(clip);
    std::vector<std::shared_ptr<VideoClip>> ordered = clips_in_tile_order(next, laps);
    const bool changed = ordered != clips_;
    membership_ = std::move(next);
    clips_ = std::move(ordered);
    close_left_out(std::move(left_out));
    set_playback_membership_counts(app, membership_.size(), clips_.size());
    if (changed)
        cx.notify();
    schedule_poll(cx);
}

// A clip no longer wanted closes here when the panel held it last (a staged change may still
// hold it, to show it again); the panel keeps what tells it the clip's worker has let go of the
// file.
void VideoPanel::close_left_out(std::vector<std::shared_ptr<VideoClip>> left_out) {
    std::erase_if(ending_workers_, [](media::NotifyReceiver& exit) {
        return exit.try_receive() == media::NotifyResult::closed;
    });
    for (auto& clip : left_out)
        if (clip.use_count() == 1)
            if (std::optional<media::NotifyReceiver> exit = clip->close())
                ending_workers_.push_back(std::move(*exit));
}

std::function<void()> VideoPanel::clip_redraw(kui::WeakEntity<VideoPanel> panel, kui::App& app) {
    return [panel = std::move(panel), &app] {
        // On a turn of its own: a clip's task never runs inside the panel's update.
        app.foreground().post([panel, &app] {
            (void)app.update(panel, [](VideoPanel&, kui::Context<VideoPanel>& c) { c.notify(); });
        });
    };
}

std::vector<media::NotifyReceiver> VideoPanel::close_clips(kui::Context<VideoPanel>& cx) {
    std::vector<media::NotifyReceiver> ending = std::move(ending_workers_);
    ending_workers_.clear();
    for (auto& clip : clips_)
        if (std::optional<media::NotifyReceiver> exit = clip->close())
            ending.push_back(std::move(*exit));
    membership_.clear();
    clips_.clear();
    set_playback_membership_counts(cx.app(), 0, 0);
    cx.notify();
    return ending;
}

void VideoPanel::swap_membership(ClipMembership& other, kui::Context<VideoPanel>& cx) {
    std::swap(membership_, other);
    clips_ = clips_in_tile_order(membership_,
                                 cx.app().global<SelectedLapsEntity>().entity.read(cx.app()));
    set_playback_membership_counts(cx.app(), membership_.size(), clips_.size());
    cx.notify();
    schedule_poll(cx);
}

void VideoPanel::make_sliders(kui::Context<VideoPanel>& cx) {
    kui::App& app = cx.app();
    take_saved_audio(app);
    const PlaybackControls& controls = app.global<PlaybackControlsEntity>().entity.read(app);
    volume_slider_ =
        app.new_entity_with(kit::SliderState{}
                                .min(0)
                                .max(1)
                                .step(volume_step)
                                .default_value(kit::SliderValue::single(controls.volume)));
    speed_slider_ =
        app.new_entity_with(kit::SliderState{}
                                .min(playback_slowest_speed)
                                .max(playback_fastest_speed)
                                // 1x halfway: as much room to slow down as to speed up.
                                .scale(kit::SliderScale::Logarithmic)
                                .step(speed_step)
                                .default_value(kit::SliderValue::single(controls.speed)));
    // Any volume chosen on the slider unmutes.
    subscriptions_.push_back(cx.template subscribe<kit::SliderEvent>(
        *volume_slider_, [](VideoPanel&, const auto&, const kit::SliderEvent& event, auto& c) {
            if (event.kind != kit::SliderEvent::Kind::Change)
                return;
            PlaybackControls next =
                c.app().template global<PlaybackControlsEntity>().entity.read(c.app());
            next.volume = event.value.end;
            next.muted = false;
            set_playback_controls(c.app(), next);
            if (auto audio = audio_state(c.app()))
                desk::set_volume(*audio, next.volume, c.app());
        }));
    subscriptions_.push_back(cx.template subscribe<kit::SliderEvent>(
        *speed_slider_, [](VideoPanel&, const auto&, const kit::SliderEvent& event, auto& c) {
            if (event.kind != kit::SliderEvent::Kind::Change)
                return;
            PlaybackControls next =
                c.app().template global<PlaybackControlsEntity>().entity.read(c.app());
            next.speed = event.value.end;
            set_playback_controls(c.app(), next);
        }));
}

// The volume and mute of the last run, kept in the audio state, start the playback controls.
void VideoPanel::take_saved_audio(kui::App& app) {
    const auto audio = audio_state(app);
    if (!audio)
        return;
    const AudioState& saved = audio->read(app);
    PlaybackControls controls = app.global<PlaybackControlsEntity>().entity.read(app);
    if (controls.volume == saved.volume && controls.muted == saved.muted)
        return;
    controls.volume = saved.volume;
    controls.muted = saved.muted;
    set_playback_controls(app, controls);
}

void VideoPanel::follow_controls_in_sliders(kui::App& app) {
    const PlaybackControls& controls = app.global<PlaybackControlsEntity>().entity.read(app);
    show_in_slider(app, *volume_slider_, controls.volume);
    show_in_slider(app, *speed_slider_, controls.speed);
}

void VideoPanel::read_open_sliders() {
    overlay_.volume_open = *volume_open_;
    overlay_.speed_open = *speed_open_;
}

void VideoPanel::follow_speed(const kui::App& app) {
    const double speed = app.global<PlaybackControlsEntity>().entity.read(app).speed;
    for (auto& clip : clips_)
        if (clip->speed() != speed)
            clip->set_speed(speed);
}

void VideoPanel::follow_lap_data(kui::EntityId lap, kui::Context<VideoPanel>& cx) {
    follow_resting_clips([lap](const VideoClip& clip) { return clip.lap().id() == lap; }, cx);
}

void VideoPanel::follow_resting_clips(const std::function<bool(const VideoClip&)>& concerned,
                                      kui::Context<VideoPanel>& cx) {
    // While playing, playback moves the clips itself; a stopped clip asks for nothing.
    if (!playing(cx.app()))
        for (auto& clip : clips_)
            if (concerned(*clip) && !clip->stopped())
                clip->follow_cursor();
    schedule_poll(cx);
    cx.notify();
}

void VideoPanel::follow_cursor(kui::Context<VideoPanel>& cx) {
    for (auto& clip : clips_)
        clip->follow_cursor();
    schedule_poll(cx);
}

bool VideoPanel::ticking(const kui::App& app) const {
    // A sound still loaded is silenced by the next tick.
    return navigation_out_ > 0 || (playing(app) && !clips_.empty()) || audio_path_.has_value();
}

void VideoPanel::schedule_poll(kui::Context<VideoPanel>& cx) {
    if (poll_scheduled_ || !ticking(cx.app()))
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
    // Steps asked in quick succession are answered one after another, each in its turn.
    while (navigation_ && navigation_out_ > 0) {
        std::optional<NavigationReply> reply = navigation_->replies.try_receive();
        if (!reply)
            break;
        --navigation_out_;
        apply_navigation(*reply, cx);
    }
    const bool now_playing = playing(cx.app());
    if (now_playing && !was_playing_)
        ++anchor_key_;  // a new play starts its clock where the cursor is
    was_playing_ = now_playing;
    if (now_playing && navigation_out_ == 0)
        send_navigation(NavigationMode::play, cx);
    drive_audio(cx.app());
    schedule_poll(cx);
}

void VideoPanel::drive_audio(const kui::App& app) {
    if (playing(app) && !clips_.empty())
        return;  // each play answer moves the sound on
    // A pause, or no clip left, silences the sound once; the next play loads it again.
    audible_->store(false);
    if (audio_ && audio_path_) {
        audio_->unload(true);
        audio_path_.reset();
    }
}

void VideoPanel::follow_audio(const std::optional<ClipPosition>& source, const kui::App& app) {
    const PlaybackControls& controls = app.global<PlaybackControlsEntity>().entity.read(app);
    const float volume = controls.muted ? 0.0F : controls.volume;
    if (source && !audio_ && !audio_unavailable_) {
        auto created = media::AudioPlayer::create(volume, controls.speed, audible_);
        if (created) {
            audio_.emplace(std::move(*created));
            audio_speed_ = controls.speed;
            audio_volume_ = volume;
        } else {
            // Asked once per panel: the video plays on without sound.
            audio_unavailable_ = true;
            telemetry::module_logger("kelvanor_desk::video_panel")
                ->error("Failed to create audio player: {}", created.error());
        }
    }
    if (!audio_) {
        audible_->store(false);
        return;
    }
    if (controls.speed != audio_speed_) {
        audio_->set_speed(true, controls.speed);
        audio_speed_ = controls.speed;
    }
    if (volume != audio_volume_) {
        audio_->set_volume(false, volume);
        audio_volume_ = volume;
    }
    audible_->store(source.has_value() && volume > 0.0F);
    if (!source) {
        if (audio_path_) {
            audio_->unload(true);
            audio_path_.reset();
        }
        return;
    }
    const auto position = static_cast<std::int64_t>(source->position_us);
    if (audio_path_ == source->path) {
        audio_->seek(false, position);
    } else {
        audio_->load(source->path, position);
        audio_path_ = source->path;
    }
}

kui::AnyElement VideoPanel::render_overlay(float inset, kui::Window& window,
                                           kui::Context<VideoPanel>& cx) {
    const kui::App& app = cx.app();
    const PlaybackControls& controls = app.global<PlaybackControlsEntity>().entity.read(app);
    const CursorState& cursor = app.global<CursorEntity>().entity.read(app);
    const kui::Duration disclosure = disclosure_duration();
    const bool reduced = design::design_reduced_motion(app);
    const kui::Instant now = app.clock().now();
    if (!reduced && now - overlay_.changed_at < disclosure)
        window.request_animation_frame();
    OverlayBarModel model{.panel = cx.entity_id(),
                          .opacity = overlay_opacity(overlay_, now, disclosure, reduced),
                          .hiding = overlay_.visibility == OverlayVisibility::hiding,
                          .playing = controls.playing,
                          .muted = controls.muted,
                          .volume = controls.volume,
                          .speed = controls.speed,
                          .position = cursor.value,
                          .range = cursor_extent(cursor, app),
                          .axis = cursor.axis,
                          .inset = inset};
    const auto weak = cx.weak_entity();
    const auto with_panel = [weak](void (*run)(VideoPanel&, kui::Context<VideoPanel>&)) {
        return [weak, run](kui::App& a) { (void)a.update(weak, run); };
    };
    OverlayBarActions actions{
        .toggle_mute =
            with_panel([](VideoPanel& p, kui::Context<VideoPanel>& c) { p.toggle_mute(c.app()); }),
        .previous_frame =
            with_panel([](VideoPanel& p, kui::Context<VideoPanel>& c) { p.step_frame(false, c); }),
        .toggle_playing =
            with_panel([](VideoPanel& p, kui::Context<VideoPanel>& c) { p.play_pause(c.app()); }),
        .next_frame =
            with_panel([](VideoPanel& p, kui::Context<VideoPanel>& c) { p.step_frame(true, c); }),
        .reset_speed = with_panel([](VideoPanel& p, kui::Context<VideoPanel>& c) {
            p.reset_speed(c.app());
            p.refresh_overlay(c);
        }),
        .seek =
            [weak](float x, float track_x, float track_width, kui::App& a) {
                (void)a.update(weak, [&](VideoPanel& p, kui::Context<VideoPanel>& c) {
                    p.seek_to_x(x, track_x, track_width, c.app());
                });
            },
        .laid_out = [cell = bar_laid_out_](OverlayRect bar) { *cell = bar; },
        .pointer_pressed =
            [weak](float x, float y, kui::App& a) {
                (void)a.update(weak, [&](VideoPanel& p, kui::Context<VideoPanel>& c) {
                    p.pointer_pressed(x, y, c);
                });
            },
        .pointer_moved =
            [weak](float x, float y, bool held, kui::App& a) {
                (void)a.update(weak, [&](VideoPanel& p, kui::Context<VideoPanel>& c) {
                    p.pointer_moved(x, y, held, c);
                });
            }};
    const OverlaySliders sliders{.volume = *volume_slider_,
                                 .speed = *speed_slider_,
                                 .volume_open = volume_open_,
                                 .speed_open = speed_open_};
    return video_overlay_bar(model, std::move(actions), sliders, window, cx.app());
}

void VideoPanel::set_popout_window(std::optional<kui::WindowHandle> window,
                                   kui::Context<VideoPanel>& cx) {
    if (popout_window_ != window)
        ++controls_revision_;
    popout_window_ = window;
    if (window)
        reopen_popout_ = false;
    overlay_.visibility = OverlayVisibility::hidden;
    overlay_leave(overlay_);
    *volume_open_ = *speed_open_ = false;
    read_open_sliders();
    cx.notify();
}

std::optional<kui::WindowHandle> VideoPanel::suspend_popout(kui::Context<VideoPanel>& cx) {
    const auto window = popout_window_;
    if (!window)
        return std::nullopt;
    set_popout_window(std::nullopt, cx);
    reopen_popout_ = true;
    return window;
}

void VideoPanel::pointer_pressed(float x, float y, kui::Context<VideoPanel>& cx) {
    overlay_.bar = *bar_laid_out_;
    read_open_sliders();
    overlay_press(overlay_, x, y);
    refresh_overlay(cx);
}

void VideoPanel::pointer_moved(float x, float y, bool button_held, kui::Context<VideoPanel>& cx) {
    overlay_move(overlay_, x, y, button_held);
    refresh_overlay(cx);
}

void VideoPanel::pointer_left(kui::Context<VideoPanel>& cx) {
    if (!overlay_.pointer_known)
        return;
    overlay_leave(overlay_);
    refresh_overlay(cx);
}

void VideoPanel::set_overlay_suppressed(bool suppressed, kui::Context<VideoPanel>& cx) {
    if (overlay_.suppressed == suppressed)
        return;
    overlay_.suppressed = suppressed;
    refresh_overlay(cx);
    cx.notify();
}

void VideoPanel::refresh_overlay(kui::Context<VideoPanel>& cx) {
    overlay_.area = *area_laid_out_;
    overlay_.bar =
        overlay_.visibility == OverlayVisibility::hidden ? OverlayRect{} : *bar_laid_out_;
    read_open_sliders();
    const OverlayStep step =
        refresh_overlay_activity(overlay_, cx.app().clock().now(), playing(cx.app()),
                                 design::design_reduced_motion(cx.app()));
    take_overlay_step(step, cx);
    if (step.again) {
        overlay_.auto_hide_running = true;
        cx.app().foreground().post_after(*step.again, [&app = cx.app(), weak = cx.weak_entity()] {
            (void)app.update(
                weak, [](VideoPanel& p, kui::Context<VideoPanel>& c) { p.run_auto_hide(c); });
        });
    }
}

void VideoPanel::run_auto_hide(kui::Context<VideoPanel>& cx) {
    overlay_.bar = *bar_laid_out_;
    read_open_sliders();
    const OverlayStep step = overlay_tick(overlay_, cx.app().clock().now(), playing(cx.app()),
                                          design::design_reduced_motion(cx.app()));
    take_overlay_step(step, cx);
    overlay_.auto_hide_running = step.again.has_value();
    if (step.again)
        cx.app().foreground().post_after(*step.again, [&app = cx.app(), weak = cx.weak_entity()] {
            (void)app.update(
                weak, [](VideoPanel& p, kui::Context<VideoPanel>& c) { p.run_auto_hide(c); });
        });
}

void VideoPanel::take_overlay_step(const OverlayStep& step, kui::Context<VideoPanel>& cx) {
    if (step.changed)
        cx.notify();
    if (!step.start_fade)
        return;
    cx.app().foreground().post_after(
        disclosure_duration(),
        [&app = cx.app(), weak = cx.weak_entity(), generation = overlay_.generation] {
            (void)app.update(weak, [generation](VideoPanel& p, kui::Context<VideoPanel>& c) {
                if (finish_overlay_fade(p.overlay_, generation))
                    c.notify();
            });
        });
}

void VideoPanel::reset_speed(kui::App& app) {
    PlaybackControls controls = app.global<PlaybackControlsEntity>().entity.read(app);
    controls.speed = 1.0F;
    set_playback_controls(app, controls);
}

void VideoPanel::seek_to_x(float x, float track_x, float track_width, kui::App& app) {
    const auto& cursor = app.global<CursorEntity>().entity;
    const std::optional<double> target =
        seek_position(x, track_x, track_width, cursor_extent(cursor.read(app), app));
    if (!target)
        return;
    app.update(cursor, [&](CursorState& state, CursorContext& c) {
        set_value(state, c, *target, playback_origin);
    });
}

void VideoPanel::play_pause(kui::App& app) {
    PlaybackControls controls = app.global<PlaybackControlsEntity>().entity.read(app);
    controls.playing = !controls.playing;
    // Starting is the user's own change (the key, the button or a tile), told to the live link;
    // a pause is not.
    if (controls.playing && app.has_global<InteractionChangesEntity>())
        record_interaction_change(user_origin, std::nullopt, app);
    set_playback_controls(app, controls);
}

void VideoPanel::toggle_mute(kui::App& app) {
    PlaybackControls controls = app.global<PlaybackControlsEntity>().entity.read(app);
    controls.muted = !controls.muted;
    set_playback_controls(app, controls);
    if (auto audio = audio_state(app); audio && audio->read(app).muted != controls.muted)
        desk::toggle_mute(*audio, app);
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

void VideoPanel::toggle_fullscreen_at(std::optional<kui::Point> pointer, kui::App& app) {
    const SelectedLaps& laps = app.global<SelectedLapsEntity>().entity.read(app);
    std::optional<LapHandle> chosen;
    if (!laps.fullscreen) {
        // The tiles' laps in their order, each tile recorded where it was drawn.
        const std::optional<LapHandle> highlighted = highlighted_lap(laps);
        std::optional<LapHandle> first, highlighted_tile, under_pointer;
        for (const auto& clip : clips_) {
            const LapHandle& lap = clip->lap();
            if (!first)
                first = lap;
            if (highlighted && !highlighted_tile && lap.same_lap(*highlighted))
                highlighted_tile = lap;
            if (pointer && !under_pointer && ViewBounds::contains(lap.id(), pointer->x, pointer->y))
                under_pointer = lap;
        }
        chosen = under_pointer ? under_pointer : highlighted_tile ? highlighted_tile : first;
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

void VideoPanel::note_control_change(const kui::App& app) {
    const PlaybackControls& controls = app.global<PlaybackControlsEntity>().entity.read(app);
    if (controls == seen_controls_)
        return;
    seen_controls_ = controls;
    ++*navigation_generation_;
}

void VideoPanel::step_frame(bool forward, kui::Context<VideoPanel>& cx) {
    refresh_overlay(cx);
    if (playing(cx.app())) {
        play_pause(cx.app());
        // The pause counts before the step is asked for, so the step's answer is kept.
        note_control_change(cx.app());
        refresh_overlay(cx);
    }
    // A step the worker's queue cannot take is told as busy, never dropped unseen.
    send_navigation(forward ? NavigationMode::step_forward : NavigationMode::step_back, cx);
    schedule_poll(cx);
}

std::optional<LapHandle> VideoPanel::playback_lap(const kui::App& app) const {
    return highlighted_lap(app.global<SelectedLapsEntity>().entity.read(app));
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
    // A cursor that jumped into the played lap stands on its own sample, which its value on the
    // axis may not name (a car standing still covers no distance): play starts from that sample.
    if (cursor.anchor && cursor.anchor->lap == lap->id())
        request.exact_sample = view->position_at(telemetry::LapAxis::Time, cursor.anchor->value);
    request.speed =
        std::clamp<double>(controls.speed, playback_slowest_speed, playback_fastest_speed);
    request.mode = mode;
    if (navigation_->send(std::move(request))) {
        ++navigation_out_;
        navigation_mode_ = mode;
    } else if (navigation_->requests.receiver_gone()) {
        // A worker that has ended answers nothing more: playback stops for good.
        navigation_.reset();
        navigation_out_ = 0;
        telemetry::module_logger("kelvanor_desk::video_panel")
            ->error("Native playback navigation worker is unavailable");
        PlaybackControls stopped = controls;
        stopped.playing = false;
        set_playback_controls(cx.app(), stopped);
    } else {
        notify_video_navigation_busy(cx.app());
    }
}

void VideoPanel::apply_navigation(const NavigationReply& reply, kui::Context<VideoPanel>& cx) {
    kui::App& app = cx.app();
    // Asked before the controls last changed (a pause, a new speed): the answer is for a playback
    // that is no more.
    if (reply.generation != navigation_generation_->load())
        return;
    if (reply.exhausted && playing(app)) {
        PlaybackControls controls = app.global<PlaybackControlsEntity>().entity.read(app);
        controls.playing = false;
        set_playback_controls(app, controls);
        return;
    }
    const bool stepped = navigation_mode_ != NavigationMode::play;
    // The sound follows the navigated lap's clip at the new cursor, as the answer found it.
    if (!stepped)
        follow_audio(reply.video, app);
    if (!reply.axis)
        return;
    // A frame step is the user's own move of the cursor; a play tick is playback's.
    const ChangeOrigin origin = stepped ? user_origin : playback_origin;
    app.update(app.global<CursorEntity>().entity, [&](CursorState& cursor, CursorContext& c) {
        set_value(cursor, c, reply.position, origin);
    });
}

void install_video_panel(kui::App& app) {
    app.set_global(VideoPanelEntity{VideoPanel::create(app)});
    add_video_selection_part(app);
}

bool docked_video_fullscreen(const kui::App& app) {
    const auto* selection = app.try_global<SelectedLapsEntity>();
    if (!selection || !selection->entity.read(app).fullscreen)
        return false;
    const auto* panel = app.try_global<VideoPanelEntity>();
    return panel && !app.read(panel->entity).popout_window();
}

bool close_video_panel(kui::App& app, std::chrono::milliseconds patience) {
    const auto* panel = app.try_global<VideoPanelEntity>();
    if (panel == nullptr)
        return true;
    std::vector<media::NotifyReceiver> ending;
    app.update(panel->entity,
               [&](VideoPanel& p, kui::Context<VideoPanel>& cx) { ending = p.close_clips(cx); });
    const auto deadline = std::chrono::steady_clock::now() + patience;
    return std::all_of(ending.begin(), ending.end(), [&](media::NotifyReceiver& exit) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        return exit.wait_closed_for(std::max(left, std::chrono::milliseconds(0)));
    });
}

kui::AnyElement VideoPanel::render(kui::Window& window, kui::Context<VideoPanel>& cx,
                                   float title_lead_rems) {
    const kui::App& app = cx.app();
    const bool full = fullscreen(app);
    const std::optional<LapHandle> shown =
        app.global<SelectedLapsEntity>().entity.read(app).fullscreen;
    // The tiles' own box: the controls float over its bottom edge, on the pictures. Without a
    // tile it is the whole area, with the placeholder in its middle.
    // One tile per lap, in the clips' order: its first clip with a picture, else its first
    // clip, at the widest proportions among its clips' videos whose size is known.
    std::vector<std::size_t> shown_clips;
    std::vector<float> aspects;
    for (std::size_t i = 0; i < clips_.size(); ++i) {
        const LapHandle& lap = clips_[i]->lap();
        // With a full-screen lap set only its tile is drawn; without a clip it has none, and the
        // placeholder says so rather than the other laps' tiles taking its place.
        if ((shown && !lap.same_lap(*shown)) ||
            std::ranges::any_of(shown_clips,
                                [&](std::size_t j) { return clips_[j]->lap().same_lap(lap); }))
            continue;
        std::optional<std::size_t> ready;
        float widest = 0.0F;
        for (std::size_t j = i; j < clips_.size(); ++j) {
            if (!clips_[j]->lap().same_lap(lap))
                continue;
            if (clips_[j]->picture())
                ready = ready.value_or(j);
            widest = std::max(widest, clips_[j]->video_aspect().value_or(0.0F));
        }
        shown_clips.push_back(ready.value_or(i));
        aspects.push_back(widest > 0.0F ? widest : unknown_picture_ratio);
    }
    // The tiles' box in the area as it was laid out last: side by side or stacked, or the one
    // full-screen tile fitted and centred. The controls float over its bottom edge, on the
    // pictures. Without a tile it is the whole area, with the placeholder in its middle.
    const float unit = window.rem_size() / 14.0F;
    const float area_width = area_laid_out_->width, area_height = area_laid_out_->height;
    const bool area_known = area_width > 0.0F && area_height > 0.0F;
    const VideoTileBox box =
        full ? full_screen_tile_box(aspects.empty() ? unknown_picture_ratio : aspects.front(),
                                    area_width, area_height,
                                    1.0F / std::max(window.scale_factor(), 1e-6F))
             : grid_tile_box(aspects, area_width, area_height, unit);
    auto tiles = kui::div();
    tiles.relative_position().flex().flex_shrink_0().items_center();
    if (shown_clips.empty() || !area_known) {
        tiles.size_full();
    } else {
        tiles.w(kui::px(box.width)).h(kui::px(box.height));
    }
    if (!full) {
        if (box.row)
            tiles.flex_row();
        else
            tiles.flex_col();
        tiles.gap(kui::px(8 * unit)).p(kui::px(4 * unit));
    }
    const TileFit fit = full ? TileFit::whole_box : box.row ? TileFit::height : TileFit::width;
    const bool overlay_shown = overlay_.visibility != OverlayVisibility::hidden;
    // The bar's inset is in design pixels, like the tiles' gaps, and follows the rem size.
    const float overlay_inset = shown_clips.empty() ? 0.0F : (full ? 2.0F : 6.0F) * unit;
    const float opacity = overlay_opacity(overlay_, app.clock().now(), disclosure_duration(),
                                          design::design_reduced_motion(app));
    for (std::size_t k = 0; k < shown_clips.size(); ++k) {
        // The bar records where it lies before anything paints: each tile shades its own part.
        std::optional<kui::AnyElement> shade;
        if (overlay_shown)
            shade = tile_shade(bar_laid_out_, opacity, overlay_inset);
        tiles.child(clip_tile(*clips_[shown_clips[k]], cx.weak_entity(), app, fit, aspects[k],
                              std::move(shade),
                              overlay_shown ? std::optional(*bar_laid_out_) : std::nullopt));
    }
    if (shown_clips.empty()) {
        tiles.justify_center().child(design::apply_type_spec(kui::div(), design::TypeRole::T1)
                                         .text_color(design::design_color("support"))
                                         .child(kui::text(no_video_text)));
    }
    auto probe = kui::canvas(
        [cell = area_laid_out_](kui::Bounds b, kui::Window& w, kui::App&) {
            // The tiles were placed for the area's last size: a new size places them again.
            if (b.size.width != cell->width || b.size.height != cell->height)
                w.request_animation_frame();
            *cell = {b.origin.x, b.origin.y, b.size.width, b.size.height};
        },
        [](kui::Bounds, kui::Window&, kui::App&) {});
    probe.absolute().left(kui::px(0)).top(kui::px(0)).size_full();
    auto area = kui::div();
    area.id("video-area")
        .role(kui::AccessRole::group)
        .aria_label(video_panel_title)
        .relative_position()
        .flex()
        .flex_col()
        .flex_1()
        .w_full()
        .overflow_hidden()
        .child(std::move(probe));
    if (full)
        area.items_center().justify_center();
    else if (!shown_clips.empty() && box.row)
        area.justify_center();  // tiles made lower to fit the width sit in the middle
    else if (!shown_clips.empty())
        area.items_center();  // tiles made narrower to fit the height sit in the middle
    const auto weak = cx.weak_entity();
    // Seen before the controls inside take the press (a slider keeps it to itself).
    area.capture_any_mouse_down([weak](const kui::MouseDownEvent& e, kui::Window&, kui::App& a) {
        (void)a.update(weak, [&](VideoPanel& p, kui::Context<VideoPanel>& c) {
            p.pointer_pressed(e.position.x, e.position.y, c);
        });
    });
    area.on_mouse_move([weak](const kui::MouseMoveEvent& e, kui::Window&, kui::App& a) {
        (void)a.update(weak, [&](VideoPanel& p, kui::Context<VideoPanel>& c) {
            if (e.left_window())
                p.pointer_left(c);
            else
                p.pointer_moved(e.position.x, e.position.y, e.pressed_button.has_value(), c);
        });
    });
    // Over the control bar the area is no longer hovered, yet the pointer is still on the video.
    area.on_hover([weak, cell = area_laid_out_](bool inside, kui::Window& w, kui::App& a) {
        const kui::Point at = w.mouse_position();
        if (!inside && !cell->contains(at.x, at.y))
            (void)a.update(weak,
                           [](VideoPanel& p, kui::Context<VideoPanel>& c) { p.pointer_left(c); });
    });
    if (overlay_shown)
        tiles.child(render_overlay(overlay_inset, window, cx));
    else
        *volume_open_ = *speed_open_ = false;  // a hidden bar has no slider open
    area.child(std::move(tiles));
    auto panel = kui::div();
    panel.id("video-panel").flex().flex_col().size_full();
    // A full-screen lap hides the header even without a clip of its own: the main window then
    // shows the panel alone, its placeholder in place of the pages.
    if (!shown && !popout_window_) {
        auto title = kui::div();
        title.flex_grow()
            .ml(kui::rems(title_lead_rems))
            .child(kui::text(kui::SharedString(video_panel_title)));
        auto header = widget_header_bar();
        header.id("video-panel-header")
            .child(std::move(title))
            .child(orsolt::ui::Button("popout")
                       .icon(IconName::path(IconName::external_link))
                       .variant({design::ButtonKind::transparent_icon, {}})
                       .tooltip("Pop out Video Panel")
                       .on_click([](const kui::ClickEvent&, kui::Window&, kui::App& a) {
                           // Opened once this event's updates are done.
                           a.defer([](kui::App& later) { pop_out_video_panel(later); });
                       })
                       .render(window, cx.app()));
        panel.child(std::move(header));
    }
    panel.child(std::move(area));
    return kui::into_any(std::move(panel));
}

}  // namespace kelvanor::desk
