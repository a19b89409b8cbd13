#pragma once
// The video panel: the clips attached to the outings of the selected laps, each shown at the
// cursor. Play moves the cursor along a play clock at the playback speed, the frame steps move it
// to the neighbouring video frame; both are worked out on the panel's navigation thread. While
// playback runs or a frame step is asked for, the panel ticks once a frame; each clip draws
// itself again when its worker delivers a picture; otherwise nothing runs at all. The first clip's
// sound plays while the panel plays, at its speed and volume, told every frame where the video is.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kelvanor-desk-model/state/cursor.hpp"
#include "kelvanor-desk-model/state/persisted_entities.hpp"
#include "kelvanor-desk-model/state/playback_controls.hpp"
#include "kelvanor-desk/video/clip_membership.hpp"
#include "kelvanor-desk/video/overlay_controls.hpp"
#include "kelvanor-desk/video/playback_navigation.hpp"
#include "kelvanor-desk/video/video_clip.hpp"
#include "kelvanor-media/audio_player.hpp"
#include "orsolt-ui/slider/slider_state.hpp"
#include "ui-framework/app.hpp"
#include "ui-framework/element.hpp"

namespace kelvanor::desk {

inline constexpr std::size_t video_panel_most_laps = 16;
inline constexpr std::size_t video_panel_most_clips = 4;
inline constexpr const char* video_panel_title = "Videos";

class VideoPanel {
  public:
    // Follows the app's lap selection, cursor, lap data and playback controls (all installed).
    static kui::Entity<VideoPanel> create(kui::App& app);
    VideoPanel() = default;
    VideoPanel(VideoPanel&&) noexcept = default;
    VideoPanel& operator=(VideoPanel&&) noexcept = default;
    // Ends the navigation thread.
    ~VideoPanel();

    // `title_lead_rems`: room kept before the header's title for a control the caller lays
    // over the panel's top left corner.
    kui::AnyElement render(kui::Window& window, kui::Context<VideoPanel>& cx,
                           float title_lead_rems = 0.0F);

    // The clips shown, in tile order.
    const std::vector<std::shared_ptr<VideoClip>>& clips() const { return clips_; }
    // The clips by selected lap; a staged change of the lap selection swaps in a new one.
    const ClipMembership& membership() const { return membership_; }
    void swap_membership(ClipMembership& other, kui::Context<VideoPanel>& cx);
    // At most four laps with clips and four clips in all: what lap alignment keeps in step.
    bool within_clip_limit() const { return desk::within_clip_limit(membership_); }
    // Moves on every change of playing, speed, volume or mute, on every change of the lap
    // selection and on every move into or out of a window of its own, so a staged change sees
    // that what the panel plays changed under it.
    std::uint64_t controls_revision() const { return controls_revision_; }
    void play_pause(kui::App& app);
    void toggle_mute(kui::App& app);
    // Steps one video frame back or forward; a running playback stops first.
    void step_frame(bool forward, kui::Context<VideoPanel>& cx);
    // One click on a lap's tile plays or pauses; a second one undoes that (and puts back a
    // cursor the first click's playback moved) and shows the lap's video full screen, or leaves
    // full screen.
    void click_tile(int count, const LapHandle& lap, kui::Context<VideoPanel>& cx);
    // Leaves full screen, or shows full screen the lap whose tile lies under `pointer`, else the
    // highlighted lap's (else the first tile's).
    void toggle_fullscreen_at(std::optional<kui::Point> pointer, kui::App& app);
    // Whether a selected lap's video is shown full screen.
    bool fullscreen(const kui::App& app) const;
    // Takes what the navigation thread answered and plays on (the panel's tick calls it).
    void poll(kui::Context<VideoPanel>& cx);
    // What a clip made for this panel calls to be drawn again.
    static std::function<void()> clip_redraw(kui::WeakEntity<VideoPanel> panel, kui::App& app);
    // Closes every clip; what closes once each closed clip's worker has let go of its file.
    std::vector<media::NotifyReceiver> close_clips(kui::Context<VideoPanel>& cx);
    // Back to normal speed.
    void reset_speed(kui::App& app);
    // Moves the cursor to the place of the progress track under x.
    void seek_to_x(float x, float track_x, float track_width, kui::App& app);

    // Pointer activity over the panel (window coordinates) shows the playback controls.
    void pointer_pressed(float x, float y, kui::Context<VideoPanel>& cx);
    void pointer_moved(float x, float y, bool button_held, kui::Context<VideoPanel>& cx);
    void pointer_left(kui::Context<VideoPanel>& cx);
    const OverlayControls& overlay() const { return overlay_; }
    // While set, pointer activity does not show the playback controls and shown ones fade out:
    // something of the page lies over the video where they would be.
    bool overlay_suppressed() const { return overlay_.suppressed; }
    void set_overlay_suppressed(bool suppressed, kui::Context<VideoPanel>& cx);
    // The sliders the control bar opens over the mute and the speed button; they edit the
    // playback controls and follow them.
    const kui::Entity<orsolt::ui::SliderState>& volume_slider() const { return *volume_slider_; }
    const kui::Entity<orsolt::ui::SliderState>& speed_slider() const { return *speed_slider_; }

    // Where the window of its own was last, kept across runs; none without the persistent
    // storage.
    const std::optional<kui::Entity<WindowPositionTracker>>& popout_position() const {
        return popout_position_;
    }
    // The window the panel is shown in on its own; none while it is docked.
    std::optional<kui::WindowHandle> popout_window() const { return popout_window_; }
    // Moving into or out of a window hides the controls until the pointer comes back.
    void set_popout_window(std::optional<kui::WindowHandle> window, kui::Context<VideoPanel>& cx);
    // Whether the panel is in a window of its own, or out of it only for a while: what the
    // layout keeps for the next start.
    bool popped_out() const { return popout_window_.has_value() || reopen_popout_; }
    // Forgets the window of its own and remembers to bring it back; returns the window, which
    // the caller closes (none when the panel is docked).
    std::optional<kui::WindowHandle> suspend_popout(kui::Context<VideoPanel>& cx);

  private:
    friend struct VideoPanelProbe;
    struct ClickSaved {
        bool playing = false;
        double cursor = 0.0;
        CursorAxis axis = CursorAxis::time;
    };

    void rebuild_clips(kui::Context<VideoPanel>& cx);
    void follow_cursor(kui::Context<VideoPanel>& cx);
    // The data of `lap` changed: its clips look the cursor's clip time up again (not while
    // playing), and the panel is drawn again.
    void follow_lap_data(kui::EntityId lap, kui::Context<VideoPanel>& cx);
    // The clips `concerned` picks look the cursor's clip time up again (not while playing, nor
    // a stopped clip), and the panel is drawn again.
    void follow_resting_clips(const std::function<bool(const VideoClip&)>& concerned,
                              kui::Context<VideoPanel>& cx);
    void follow_speed(const kui::App& app);
    void make_sliders(kui::Context<VideoPanel>& cx);
    void take_saved_audio(kui::App& app);
    void follow_controls_in_sliders(kui::App& app);
    void read_open_sliders();
    void schedule_poll(kui::Context<VideoPanel>& cx);
    // Whether playback, a frame step or a sound to silence needs the panel's tick.
    bool ticking(const kui::App& app) const;
    void close_left_out(std::vector<std::shared_ptr<VideoClip>> left_out);
    // A change of the controls (play or pause, speed, volume, mute) starts a new generation of
    // navigation: answers to what was asked before it are dropped.
    void note_control_change(const kui::App& app);
    void send_navigation(NavigationMode mode, kui::Context<VideoPanel>& cx);
    void apply_navigation(const NavigationReply& reply, kui::Context<VideoPanel>& cx);
    std::optional<LapHandle> playback_lap(const kui::App& app) const;
    // Silences the sound while the panel does not play.
    void drive_audio(const kui::App& app);
    // A play answer's sound: the clip and time it names, loaded or sought to, or none heard.
    void follow_audio(const std::optional<ClipPosition>& source, const kui::App& app);
    void refresh_overlay(kui::Context<VideoPanel>& cx);
    void take_overlay_step(const OverlayStep& step, kui::Context<VideoPanel>& cx);
    void run_auto_hide(kui::Context<VideoPanel>& cx);
    kui::AnyElement render_overlay(float inset, kui::Window& window, kui::Context<VideoPanel>& cx);

    std::vector<std::shared_ptr<VideoClip>> clips_;
    ClipMembership membership_;
    // Of clips closed while their worker may still hold the file.
    std::vector<media::NotifyReceiver> ending_workers_;
    std::uint64_t controls_revision_ = 0;
    std::optional<PlaybackNavigation> navigation_;
    std::shared_ptr<std::atomic<std::uint64_t>> navigation_generation_ =
        std::make_shared<std::atomic<std::uint64_t>>(0);
    std::size_t navigation_out_ = 0;  // requests the worker has yet to answer
    NavigationMode navigation_mode_ = NavigationMode::play;  // of the latest request
    PlaybackControls seen_controls_;  // as the last navigation generation began
    std::optional<ClickSaved> click_saved_;
    bool was_playing_ = false;
    bool poll_scheduled_ = false;
    std::uint64_t anchor_key_ = 1;
    // The sound of the navigated lap's clip, heard while playing at a volume above 0.
    std::optional<media::AudioPlayer> audio_;
    // The audio output could not be had: the panel plays its videos silently from then on.
    bool audio_unavailable_ = false;
    std::shared_ptr<std::atomic<bool>> audible_ = std::make_shared<std::atomic<bool>>(false);
    std::optional<std::string> audio_path_;
    float audio_speed_ = 1.0F;
    float audio_volume_ = 1.0F;
    OverlayControls overlay_;
    std::optional<kui::WindowHandle> popout_window_;
    bool reopen_popout_ = false;
    std::optional<kui::Entity<WindowPositionTracker>> popout_position_;
    // Where the video area and the control bar were laid out last, written while drawing.
    std::shared_ptr<OverlayRect> area_laid_out_ = std::make_shared<OverlayRect>();
    std::shared_ptr<OverlayRect> bar_laid_out_ = std::make_shared<OverlayRect>();
    std::optional<kui::Entity<orsolt::ui::SliderState>> volume_slider_;
    std::optional<kui::Entity<orsolt::ui::SliderState>> speed_slider_;
    // Whether each slider was open at the last draw of the bar.
    std::shared_ptr<bool> volume_open_ = std::make_shared<bool>(false);
    std::shared_ptr<bool> speed_open_ = std::make_shared<bool>(false);
    std::vector<kui::Subscription> subscriptions_;
};

struct VideoPanelEntity {
    kui::Entity<VideoPanel> entity;
};

// The panel of the main window, created once after the app's state.
void install_video_panel(kui::App& app);
// Whether the main window shows a lap's video full screen: the lap selection holds a full-screen
// lap and the panel is there, not in a window of its own. A lap without a clip counts too: the
// panel then says that it has no video, rather than the pages showing as if nothing were full
// screen.
bool docked_video_fullscreen(const kui::App& app);
// At the program's end: closes the panel's clips and waits, at most `patience`, until every
// clip's worker has let go of its file; whether they all did.
bool close_video_panel(kui::App& app, std::chrono::milliseconds patience);

}  // namespace kelvanor::desk
