#include "kelvanor-desk/video/video_panel.hpp"
#include "kelvanor-media/audio_player.hpp"
#include "kelvanor-media/codec_library.hpp"

#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>

#include "files_panel/panel_fixture.hpp"
#include "kelvanor-desk-model/lap_data/revisioned_lap.hpp"
#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/persistence/persistent_storage.hpp"
#include "kelvanor-desk-model/state/cursor.hpp"
#include "kelvanor-desk-model/state/playback_controls.hpp"
#include "kelvanor-desk-model/state/video_panel_state.hpp"
#include "kelvanor-desk/files_panel/track_change.hpp"
#include "kelvanor-desk/page/view_bounds.hpp"
#include "kelvanor-desk/shortcuts/shortcut_actions.hpp"
#include "kelvanor-desk/video/playback_navigation.hpp"
#include "kelvanor-desk/video/video_actions.hpp"
#include "kelvanor-desk/video/video_overlay_bar.hpp"
#include "kelvanor-desk/video/video_popout.hpp"
#include "laps/circuit_fixture.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "support/screenshot.hpp"
#include "support/test_videos.hpp"
#include "support/video_panel_probe.hpp"
#include "telemetry-lib/util/log.hpp"
#include "ui-framework/drag.hpp"
#include "ui-framework/scene.hpp"

namespace kelvanor::desk {
namespace {

using namespace std::chrono_literals;
using telemetry::testing::CircuitSpec;
using telemetry::testing::OutingBuilder;
using testing::PanelWindow;

constexpr int frame_rate = 10;

// The files panel with the video panel beside it.
struct VideoRun {
    // Destroyed last: the panel's sound worker ends before the test does.
    struct WorkersEnded {
        ~WorkersEnded() {
            media::wait_for_video_workers(std::chrono::seconds(10));
            media::wait_for_audio_workers(std::chrono::seconds(10));
        }
    } workers_ended;
    PanelWindow w{kui::Size{900, 700}, PanelWindow::BesideView([](kui::App& app) {
                      install_playback_controls(app);
                      install_video_panel(app);
                      return kui::to_any_view(app.global<VideoPanelEntity>().entity);
                  })};
    media::testing::TempFolder folder;
    // The clips close while the app and its UI executor still stand, as at the program's end: a
    // worker's last signal must not reach an executor that is being taken down.
    ~VideoRun() { close_video_panel(w.app, std::chrono::seconds(10)); }

    // A silent counter video of `seconds`, a keyframe every second, in the test's folder.
    std::filesystem::path onboard_video(double seconds = 70.0) {
        return media::testing::make_counter_video(folder.path(), "onboard.mp4",
                                                  {.width = 160,
                                                   .height = 120,
                                                   .frame_rate = frame_rate,
                                                   .seconds = seconds,
                                                   .keyframe_interval = frame_rate,
                                                   .with_sound = false,
                                                   .index_at_front = false});
    }

    kui::Entity<LoadedOuting> filmed_outing(const std::filesystem::path& video) {
        change_track(w.app,
                     {.track = CurrentTrack{.track = telemetry::testing::make_circuit_track({}),
                                            .source_path = std::nullopt}});
        w.settle();
        OutingBuilder builder(CircuitSpec{}, 10.0);
        builder.drive(5, 60).drive(60, 60).drive(59, 59).drive(5, 60).filmed_by(video.string());
        auto outing = w.add(builder.build(), "filmed");
        w.app.update(w.app.global<CursorEntity>().entity,
                     [](CursorState& c, CursorContext& cx) { set_axis(c, cx, CursorAxis::time); });
        return outing;
    }
    LapHandle select(const kui::Entity<LoadedOuting>& outing, std::size_t index) {
        const auto lap = LapHandle::of_lap(w.app.read(outing).laps.at(index), outing);
        w.app.update(w.app.global<SelectedLapsEntity>().entity,
                     [&](SelectedLaps& s, SelectionContext& cx) { select_lap(s, cx, lap, 0); });
        w.settle();
        return lap;
    }
    void move_cursor(double seconds) {
        w.app.update(w.app.global<CursorEntity>().entity,
                     [&](CursorState& c, CursorContext& cx) { set_value(c, cx, seconds, 0); });
    }
    double cursor() { return w.app.global<CursorEntity>().entity.read(w.app).value; }
    const PlaybackControls& controls() {
        return w.app.global<PlaybackControlsEntity>().entity.read(w.app);
    }
    void move(kui::Point at) {
        w.test_app.simulate_mouse_move(w.handle, at);
        w.settle();
    }
    // The thumbs of the open sliders.
    std::vector<kui::Bounds> slider_thumbs() {
        w.settle();
        std::vector<kui::Bounds> found;
        for (const auto& node : w.window.access_nodes())
            if (node.info.role == kui::AccessRole::slider)
                found.push_back(node.bounds);
        return found;
    }
    // Shows the controls with the pointer over the video, then the centre of the labelled button.
    kui::Point button_centre(std::string_view label) {
        const auto* area = w.node(kui::AccessRole::group, video_panel_title);
        move({area->bounds.center().x, area->bounds.origin.y + 20});
        const auto* button = w.node(kui::AccessRole::button, label);
        if (button == nullptr) {
            ADD_FAILURE() << "no button " << label;
            return {};
        }
        return button->bounds.center();
    }
    const VideoPanel& panel() { return w.app.read(w.app.global<VideoPanelEntity>().entity); }
    // Lets the panel's timer and threads run for a while of real time.
    void run_for(std::chrono::milliseconds span, const std::function<bool()>& done = {}) {
        const auto end = std::chrono::steady_clock::now() + span;
        while (std::chrono::steady_clock::now() < end && !(done && done())) {
            std::this_thread::sleep_for(4ms);
            w.test_app.advance_clock(16ms);
            w.settle();
        }
    }
    // The frame number drawn in the clip's picture, or -1 before a picture.
    int shown_frame(std::size_t clip) { return frame_number(picture(clip)); }
    std::shared_ptr<const kui::ImageData> picture(std::size_t clip) {
        return w.app.update(w.app.global<VideoPanelEntity>().entity,
                            [&](VideoPanel& p, kui::Context<VideoPanel>&) {
                                return p.clips().at(clip)->picture();
                            });
    }
    static int frame_number(const std::shared_ptr<const kui::ImageData>& picture) {
        if (!picture || picture->bgra == nullptr)
            return -1;
        media::BgraImage image;
        image.width = static_cast<std::uint32_t>(picture->width);
        image.height = static_cast<std::uint32_t>(picture->height);
        image.pixels.assign(picture->bgra,
                            picture->bgra + std::size_t{image.width} * 4 * image.height);
        return media::testing::read_frame_number(image);
    }
    // The video time of a lap's start: the outing's time there (the video starts with it).
    double lap_start_time(const LapHandle& lap) {
        const auto view = lap_data(w.app, lap);
        const auto at = view->locate(0);
        return at->file->time_at_index(at->index);
    }
};

TEST(VideoPanel, ShowsTheFrameAtTheCursorFollowsPlaybackAndStepsFrames) {
    VideoRun r;
    const auto video = r.onboard_video();
    const auto outing = r.filmed_outing(video);
    const LapHandle lap = r.select(outing, 1);
    ASSERT_EQ(r.panel().clips().size(), 1u);
    const double start = r.lap_start_time(lap);

    r.move_cursor(10.0);
    const int expected = static_cast<int>(std::lround((start + 10.0) * frame_rate));
    r.run_for(5s, [&] { return r.shown_frame(0) == expected; });
    EXPECT_EQ(r.shown_frame(0), expected);
    EXPECT_TRUE(r.panel().clips().at(0)->exact_match());

    r.move_cursor(42.3);
    const int later = static_cast<int>(std::lround((start + 42.3) * frame_rate));
    r.run_for(5s, [&] { return std::abs(r.shown_frame(0) - later) <= 1; });
    EXPECT_LE(std::abs(r.shown_frame(0) - later), 1);

    // Play moves the cursor on; pause leaves it where it is.
    const double before = r.cursor();
    r.w.app.update(r.w.app.global<VideoPanelEntity>().entity,
                   [&](VideoPanel& p, kui::Context<VideoPanel>&) { p.play_pause(r.w.app); });
    r.run_for(3s, [&] { return r.cursor() > before + 0.5; });
    EXPECT_GT(r.cursor(), before + 0.5);
    r.w.app.update(r.w.app.global<VideoPanelEntity>().entity,
                   [&](VideoPanel& p, kui::Context<VideoPanel>&) { p.play_pause(r.w.app); });
    r.run_for(100ms);
    const double paused = r.cursor();
    r.run_for(300ms);
    EXPECT_EQ(r.cursor(), paused);

    // A frame step moves to the next frame: past the sample at the cursor to the one after it
    // (samples and frames are 0.1 s apart here), and back again.
    auto step = [&](bool forward) {
        const double from = r.cursor();
        r.w.app.update(
            r.w.app.global<VideoPanelEntity>().entity,
            [&](VideoPanel& p, kui::Context<VideoPanel>& cx) { p.step_frame(forward, cx); });
        r.run_for(2s, [&] { return r.cursor() != from; });
        return r.cursor() - from;
    };
    const double forward = step(true);
    EXPECT_GT(forward, 0.0);
    EXPECT_LE(forward, 0.2 + 1e-9);
    EXPECT_NEAR(step(true), 0.1, 1e-6);
    EXPECT_NEAR(step(false), -0.1, 1e-6);

    // A step while playing pauses first.
    r.w.app.update(r.w.app.global<VideoPanelEntity>().entity,
                   [&](VideoPanel& p, kui::Context<VideoPanel>&) { p.play_pause(r.w.app); });
    r.w.app.update(r.w.app.global<VideoPanelEntity>().entity,
                   [](VideoPanel& p, kui::Context<VideoPanel>& cx) { p.step_frame(true, cx); });
    EXPECT_FALSE(r.w.app.global<PlaybackControlsEntity>().entity.read(r.w.app).playing);
    r.run_for(500ms);

    // A double click on a paused tile puts the cursor back and shows the lap full screen; the
    // next double click leaves full screen.
    const double at_click = r.cursor();
    auto click = [&](int count) {
        r.w.app.update(
            r.w.app.global<VideoPanelEntity>().entity,
            [&](VideoPanel& p, kui::Context<VideoPanel>& cx) { p.click_tile(count, lap, cx); });
    };
    click(1);
    EXPECT_TRUE(r.w.app.global<PlaybackControlsEntity>().entity.read(r.w.app).playing);
    r.run_for(300ms);
    click(2);
    EXPECT_FALSE(r.w.app.global<PlaybackControlsEntity>().entity.read(r.w.app).playing);
    EXPECT_EQ(r.cursor(), at_click);
    EXPECT_TRUE(r.panel().fullscreen(r.w.app));
    r.w.settle();  // draws the full-screen tile without the header
    click(1);
    click(2);
    EXPECT_FALSE(r.panel().fullscreen(r.w.app));

    // Deselecting the lap closes its clip.
    r.w.app.update(
        r.w.app.global<SelectedLapsEntity>().entity,
        [&](SelectedLaps& s, SelectionContext& cx) { deselect_lap(s, cx, lap.id(), 0); });
    r.w.settle();
    EXPECT_TRUE(r.panel().clips().empty());
}

// Playback navigates the highlighted lap, not the first selected one: a frame step over a lap
// without video moves by the fixed step, over the filmed lap by its frame.
// The picture drawn is the delivered one itself, and a renderer that keeps more than three of
// them holds the worker back: the clip shows no newer frame until they are let go.
TEST(VideoPanel, TheRendererHoldsTheDeliveredPicturesAndHoldingFourStopsDelivery) {
    VideoRun r;
    const auto video = r.onboard_video();
    const auto outing = r.filmed_outing(video);
    const LapHandle lap = r.select(outing, 1);
    ASSERT_EQ(r.panel().clips().size(), 1u);
    const double start = r.lap_start_time(lap);
    const auto frame_at = [&](double seconds) {
        return static_cast<int>(std::lround((start + seconds) * frame_rate));
    };

    std::vector<std::shared_ptr<const kui::ImageData>> held;
    for (const double seconds : {10.0, 20.0, 30.0, 40.0}) {
        r.move_cursor(seconds);
        r.run_for(5s, [&] { return r.shown_frame(0) == frame_at(seconds); });
        const auto picture = r.picture(0);
        ASSERT_EQ(VideoRun::frame_number(picture), frame_at(seconds));
        const auto* delivered = static_cast<const media::BgraImage*>(picture->owner.get());
        ASSERT_NE(delivered, nullptr);
        EXPECT_EQ(picture->bgra, delivered->pixels.data()) << "drawn without a copy";
        held.push_back(picture);
    }
    r.move_cursor(50.0);
    r.run_for(1500ms, [&] { return r.shown_frame(0) == frame_at(50.0); });
    EXPECT_EQ(r.shown_frame(0), frame_at(40.0)) << "four held pictures hold delivery back";

    // Let go, the next request is delivered again.
    held.clear();
    r.move_cursor(55.0);
    r.run_for(5s, [&] { return r.shown_frame(0) == frame_at(55.0); });
    EXPECT_EQ(r.shown_frame(0), frame_at(55.0));
}

TEST(VideoPanel, PlaybackNavigatesTheHighlightedLap) {
    VideoRun r;
    const auto outing = r.filmed_outing(r.onboard_video());
    r.select(outing, 1);
    OutingBuilder plain_builder(CircuitSpec{}, 10.0);
    plain_builder.drive(5, 60).drive(60, 60).drive(5, 60);
    const auto plain = r.w.add(plain_builder.build(), "plain");
    const LapHandle unfilmed = r.select(plain, 1);
    auto highlight = [&](const LapHandle& lap) {
        r.w.app.update(
            r.w.app.global<SelectedLapsEntity>().entity,
            [&](SelectedLaps& s, SelectionContext& cx) { highlight_lap(s, cx, lap.id()); });
        r.w.settle();
    };
    auto step = [&] {
        const double from = r.cursor();
        r.w.app.update(
            r.w.app.global<VideoPanelEntity>().entity,
            [&](VideoPanel& p, kui::Context<VideoPanel>& cx) { p.step_frame(true, cx); });
        r.run_for(2s, [&] { return r.cursor() != from; });
        return r.cursor() - from;
    };
    r.move_cursor(10.0);
    highlight(unfilmed);
    EXPECT_NEAR(step(), fixed_frame_step(telemetry::LapAxis::Time), 1e-6);
    EXPECT_NEAR(step(), fixed_frame_step(telemetry::LapAxis::Time), 1e-6);
    highlight(LapHandle::of_lap(r.w.app.read(outing).laps.at(1), outing));
    step();
    EXPECT_NEAR(step(), 0.1, 1e-6);
}

// Play from a cursor that jumped into the lap starts at the sample it jumped to, which its place
// on the distance axis alone does not name while the car stands still: the first 18 s of play
// from early in a 20 s stop leave the car where it stands.
TEST(VideoPanel, PlayStartsAtTheSampleTheCursorJumpedTo) {
    constexpr ChangeOrigin playback = 4;
    VideoRun r;
    change_track(r.w.app,
                 {.track = CurrentTrack{.track = telemetry::testing::make_circuit_track({}),
                                        .source_path = std::nullopt}});
    r.w.settle();
    OutingBuilder builder(CircuitSpec{}, 10.0);
    builder.drive(5, 60).drive(30, 60).stop(20).drive(30, 60).drive(5, 60).filmed_by(
        r.onboard_video(100.0).string());
    const LapHandle lap = r.select(r.w.add(builder.build(), "stopping"), 1);
    const auto view = lap_data(r.w.app, lap);
    ASSERT_TRUE(view);
    constexpr double jumped_to_seconds = 32.0;  // the stop lasts from 30 s to 50 s
    const auto sample = view->position_at(telemetry::LapAxis::Time, jumped_to_seconds);
    ASSERT_TRUE(sample);
    const auto standing = view->axis_value_at(telemetry::LapAxis::Distance, *sample);
    ASSERT_TRUE(standing);
    r.w.app.update(r.w.app.global<CursorEntity>().entity, [&](CursorState& c, CursorContext& cx) {
        set_axis(c, cx, CursorAxis::distance);
        jump_to_lap_point(c, cx, standing->value, lap.id(), jumped_to_seconds);
    });
    r.w.settle();
    if (!r.w.app.has_global<InteractionChangesEntity>())
        install_interaction_changes(r.w.app);
    int ticks = 0;
    auto heard = r.w.app.subscribe<InteractionChange>(
        r.w.app.global<InteractionChangesEntity>().entity,
        [&](const auto&, const InteractionChange& change, kui::App&) {
            ticks += change.origin == playback ? 1 : 0;
        });
    r.w.app.update(r.w.app.global<VideoPanelEntity>().entity,
                   [&](VideoPanel& p, kui::Context<VideoPanel>&) { p.play_pause(r.w.app); });
    r.run_for(3s, [&] { return ticks >= 10; });
    ASSERT_GE(ticks, 10) << "playback ran";
    EXPECT_EQ(r.cursor(), standing->value);
}

// Steps asked faster than the worker answers are queued while its queue has room, and each one
// queued is answered; one the queue cannot take is told as busy, and stepping goes on afterwards.
TEST(VideoPanel, StepsBeyondTheNavigationQueueAreToldAsBusyAndEveryQueuedOneIsAnswered) {
    VideoRun r;
    r.select(r.filmed_outing(r.onboard_video()), 1);
    r.move_cursor(10.0);
    r.run_for(300ms);
    const double from = r.cursor();
    // The queue, the worker and its unread answer hold three steps at most: within one update
    // (no answer read) eight asks leave some told as busy whatever the worker's pace.
    r.w.app.update(r.w.app.global<VideoPanelEntity>().entity,
                   [](VideoPanel& p, kui::Context<VideoPanel>& cx) {
                       for (int i = 0; i < 8; ++i)
                           p.step_frame(true, cx);
                   });
    r.run_for(20s, [&] { return !VideoPanelProbe::busy(r.panel(), r.w.app); });
    EXPECT_FALSE(VideoPanelProbe::busy(r.panel(), r.w.app)) << "every queued step is answered";
    r.w.settle();
    EXPECT_GT(r.cursor(), from);
    const auto notices = r.w.notifications();
    EXPECT_GE(std::ranges::count(notices, "Video navigation is busy. Try again shortly."), 1);

    // The worker is still there: a step asked afterwards is answered.
    const double later = r.cursor();
    r.w.app.update(r.w.app.global<VideoPanelEntity>().entity,
                   [](VideoPanel& p, kui::Context<VideoPanel>& cx) { p.step_frame(true, cx); });
    r.run_for(20s, [&] { return r.cursor() > later; });
    EXPECT_GT(r.cursor(), later) << "a step after the busy ones is answered";
}

// A frame step moves the cursor as the user's own move does; a play tick moves it as playback,
// after the start, which is the user's.
TEST(VideoPanel, AFrameStepIsTheUsersMoveOfTheCursorAndAPlayTickIsPlaybacks) {
    constexpr ChangeOrigin user = 0;
    constexpr ChangeOrigin playback = 4;
    VideoRun r;
    r.select(r.filmed_outing(r.onboard_video()), 1);
    if (!r.w.app.has_global<InteractionChangesEntity>())
        install_interaction_changes(r.w.app);
    std::vector<ChangeOrigin> origins;
    auto heard =
        r.w.app.subscribe<InteractionChange>(r.w.app.global<InteractionChangesEntity>().entity,
                                             [&](const auto&, const InteractionChange& change,
                                                 kui::App&) { origins.push_back(change.origin); });
    r.move_cursor(10.0);
    r.run_for(300ms);

    origins.clear();
    const double from = r.cursor();
    r.w.app.update(r.w.app.global<VideoPanelEntity>().entity,
                   [](VideoPanel& p, kui::Context<VideoPanel>& cx) { p.step_frame(true, cx); });
    r.run_for(2s, [&] { return r.cursor() != from; });
    ASSERT_NE(r.cursor(), from);
    EXPECT_EQ(origins, std::vector<ChangeOrigin>{user});

    origins.clear();
    const double before = r.cursor();
    r.w.app.update(r.w.app.global<VideoPanelEntity>().entity,
                   [&](VideoPanel& p, kui::Context<VideoPanel>&) { p.play_pause(r.w.app); });
    r.run_for(3s, [&] { return r.cursor() > before + 0.3; });
    r.w.app.update(r.w.app.global<VideoPanelEntity>().entity,
                   [&](VideoPanel& p, kui::Context<VideoPanel>&) { p.play_pause(r.w.app); });
    ASSERT_GE(origins.size(), 2u);
    EXPECT_EQ(origins.front(), user);
    EXPECT_TRUE(std::all_of(origins.begin() + 1, origins.end(),
                            [](ChangeOrigin o) { return o == playback; }));
}

// Playback asks where the cursor has to be at most sixty times a second of the app's clock,
// however finely that clock moves on: no two of its moves of the cursor are closer in time.
TEST(VideoPanel, PlaybackMovesTheCursorAtMostSixtyTimesASecond) {
    constexpr ChangeOrigin playback = 4;
    VideoRun r;
    r.select(r.filmed_outing(r.onboard_video()), 1);
    if (!r.w.app.has_global<InteractionChangesEntity>())
        install_interaction_changes(r.w.app);
    std::vector<kui::Instant> moves;
    auto heard = r.w.app.subscribe<InteractionChange>(
        r.w.app.global<InteractionChangesEntity>().entity,
        [&](const auto&, const InteractionChange& change, kui::App& app) {
            if (change.origin == playback)
                moves.push_back(app.clock().now());
        });
    r.move_cursor(10.0);
    r.run_for(300ms);
    const auto toggle = [&] {
        r.w.app.update(r.w.app.global<VideoPanelEntity>().entity,
                       [&](VideoPanel& p, kui::Context<VideoPanel>&) { p.play_pause(r.w.app); });
    };
    toggle();
    for (int ms = 0; ms < 500; ++ms) {
        std::this_thread::sleep_for(3ms);  // the navigation thread answers meanwhile
        r.w.test_app.advance_clock(1ms);
        r.w.settle();
    }
    toggle();
    ASSERT_GT(moves.size(), 10U) << "playback ran";
    for (std::size_t i = 1; i < moves.size(); ++i)
        EXPECT_GE(moves[i] - moves[i - 1], std::chrono::nanoseconds(16'666'667)) << i;
}

// The highlighted lap's tile comes first, wherever the lap stands in the selection.
TEST(VideoPanel, TheHighlightedLapsTileComesFirst) {
    VideoRun r;
    const auto outing = r.filmed_outing(r.onboard_video());
    const LapHandle first = r.select(outing, 1);
    const LapHandle second = r.select(outing, 2);
    auto front_after_highlighting = [&](const LapHandle& lap) {
        r.w.app.update(
            r.w.app.global<SelectedLapsEntity>().entity,
            [&](SelectedLaps& s, SelectionContext& cx) { highlight_lap(s, cx, lap.id()); });
        r.w.settle();
        EXPECT_EQ(r.panel().clips().size(), 2u);
        return r.panel().clips().front()->lap().id();
    };
    EXPECT_EQ(front_after_highlighting(second), second.id());
    EXPECT_EQ(front_after_highlighting(first), first.id());
}

// The avitime column (milliseconds into the clip) of every data row of a VBO file.
std::vector<double> vbo_video_times(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::vector<double> times;
    bool data = false;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line == "[data]") {
            data = true;
            continue;
        }
        std::istringstream fields(line);
        std::vector<std::string> columns;
        for (std::string field; fields >> field;)
            columns.push_back(field);
        if (data && columns.size() > 11)
            times.push_back(std::stod(columns[11]));
    }
    return times;
}

TEST(VideoPanel, ARecordedLapShowsTheFrameItsLoggerNoted) {
    VideoRun r;
    const auto source = testing::testdata("vbo/25IR05_RdAm_FP1_Run05_TL.vbo");
    const auto vbo = r.folder.path() / source.filename();
    std::filesystem::copy_file(source, vbo);
    const std::vector<double> noted = vbo_video_times(vbo);
    ASSERT_FALSE(noted.empty());
    // The logger's clip, beside its file under the name the file gives it.
    media::testing::make_counter_video(r.folder.path(), "25IR05_RdAm_FP1_Run05_TL_0001.mp4",
                                       {.width = 160,
                                        .height = 120,
                                        .frame_rate = frame_rate,
                                        .seconds = noted.back() / 1000.0 + 1.0,
                                        .keyframe_interval = frame_rate,
                                        .with_sound = false,
                                        .index_at_front = false});
    ASSERT_TRUE(r.w.load(vbo).has_value());
    const auto outing = r.w.state().outings.back();
    ASSERT_GE(r.w.app.read(outing).laps.size(), 2u);
    r.w.app.update(r.w.app.global<CursorEntity>().entity,
                   [](CursorState& c, CursorContext& cx) { set_axis(c, cx, CursorAxis::time); });
    const LapHandle lap = r.select(outing, 1);
    ASSERT_EQ(r.panel().clips().size(), 1u);

    r.move_cursor(10.0);
    const auto view = lap_data(r.w.app, lap);
    const auto at = view->locate(*view->position_at(telemetry::LapAxis::Time, 10.0));
    const auto row = static_cast<std::size_t>(std::lround(at->index));
    const int expected = static_cast<int>(std::lround(noted.at(row) / 1000.0 * frame_rate));
    r.run_for(5s, [&] { return std::abs(r.shown_frame(0) - expected) <= 1; });
    EXPECT_LE(std::abs(r.shown_frame(0) - expected), 1) << "row " << row;
}

TEST(VideoPanel, ThePlaybackControlsShowOverTheVideoAndFadeDuringPlayback) {
    VideoRun r;
    const auto video = r.onboard_video();
    const auto outing = r.filmed_outing(video);
    r.select(outing, 1);
    const auto* area = r.w.node(kui::AccessRole::group, video_panel_title);
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(r.w.node(kui::AccessRole::button, "Play"), nullptr) << "hidden until the pointer";

    const kui::Point over{area->bounds.origin.x + area->bounds.size.width / 2,
                          area->bounds.origin.y + 20};
    r.w.test_app.simulate_mouse_move(r.w.handle, over);
    r.w.settle();
    const auto* play = r.w.node(kui::AccessRole::button, "Play");
    ASSERT_NE(play, nullptr);
    ASSERT_NE(r.w.node(kui::AccessRole::button, "Mute"), nullptr);
    r.w.click(*play);
    EXPECT_TRUE(r.w.app.global<PlaybackControlsEntity>().entity.read(r.w.app).playing);
    ASSERT_NE(r.w.node(kui::AccessRole::button, "Pause"), nullptr);

    // The pointer rests on the video (off the bar) while it plays: the bar fades after 3 s.
    r.w.test_app.simulate_mouse_move(r.w.handle, over);
    r.w.settle();
    r.w.test_app.advance_clock(2900ms);
    r.w.settle();
    EXPECT_EQ(r.panel().overlay().visibility, OverlayVisibility::shown);
    r.w.test_app.advance_clock(200ms);
    r.w.settle();
    EXPECT_EQ(r.panel().overlay().visibility, OverlayVisibility::hiding);
    r.w.test_app.advance_clock(200ms);
    r.w.settle();
    EXPECT_EQ(r.panel().overlay().visibility, OverlayVisibility::hidden);
    EXPECT_EQ(r.w.node(kui::AccessRole::button, "Pause"), nullptr);

    // Another lap highlighted while the pointer rests on the video shows the controls again,
    // and they fade 3 s later.
    r.select(outing, 0);
    ASSERT_EQ(r.panel().overlay().visibility, OverlayVisibility::hidden);
    r.w.app.update(r.w.app.global<SelectedLapsEntity>().entity,
                   [](SelectedLaps& s, SelectionContext& cx) { highlight_next_lap(s, cx); });
    r.w.settle();
    EXPECT_EQ(r.panel().overlay().visibility, OverlayVisibility::shown);
    r.w.test_app.advance_clock(3100ms);
    r.w.settle();
    EXPECT_NE(r.panel().overlay().visibility, OverlayVisibility::shown);
}

// With the pointer resting on the video, every playback command is activity for the controls:
// a click on the tile that starts playback starts their auto-hide, and in the popped-out window
// the play, mute and frame keys show hidden controls again, which then fade only while playing.
TEST(VideoPanel, PlaybackCommandsFromTheTileAndTheKeysShowAndHideTheControls) {
    VideoRun r;
    const LapHandle lap = r.select(r.filmed_outing(r.onboard_video()), 1);
    r.run_for(5s, [&] { return r.shown_frame(0) >= 0; });  // the tile takes its proportions
    const auto tile = ViewBounds::bounds(lap.id());
    ASSERT_TRUE(tile);
    const kui::Point on_tile{tile->center().x, tile->top() + 10};
    const auto visibility = [&] { return r.panel().overlay().visibility; };
    const auto wait = [&](std::chrono::milliseconds span) {
        r.w.test_app.advance_clock(span);
        r.w.settle();
    };

    r.move(on_tile);
    ASSERT_EQ(visibility(), OverlayVisibility::shown);
    r.w.test_app.simulate_mouse_down(r.w.handle, on_tile);
    r.w.test_app.simulate_mouse_up(r.w.handle, on_tile);
    r.w.settle();
    ASSERT_TRUE(r.controls().playing) << "a click on the tile plays";
    wait(3100ms);
    EXPECT_NE(visibility(), OverlayVisibility::shown) << "the pointer rests, the video plays";
    r.w.test_app.simulate_mouse_down(r.w.handle, on_tile);
    r.w.test_app.simulate_mouse_up(r.w.handle, on_tile);
    r.w.settle();
    wait(400ms);

    r.w.click(*r.w.node(kui::AccessRole::button, "Pop out Video Panel"));
    const auto window = r.panel().popout_window();
    ASSERT_TRUE(window);
    kui::Window& popped = r.w.test_app.window(*window);
    r.w.test_app.draw(*window);
    r.w.test_app.draw(*window);
    const auto popped_tile = ViewBounds::bounds(lap.id());
    ASSERT_TRUE(popped_tile);
    // Near the tile's right edge: the docked panel of this test window, drawn too, also lies
    // under that point.
    r.w.test_app.simulate_mouse_move(*window, {popped_tile->right() - 10, popped_tile->top() + 10});
    r.w.settle();
    ASSERT_EQ(visibility(), OverlayVisibility::shown);
    ASSERT_FALSE(r.controls().playing);

    const auto press = [&](const kui::Action& action) {
        EXPECT_TRUE(popped.dispatch_action(action));
        r.w.settle();
    };
    // Playing starts by key: the controls fade 3 s later.
    press(actions::PlayPause{});
    EXPECT_TRUE(r.controls().playing);
    wait(3100ms);
    EXPECT_NE(visibility(), OverlayVisibility::shown);
    // Pausing, muting and stepping by key each bring the hidden controls back, and they fade
    // again only while the video still plays.
    struct Step {
        const char* what;
        std::function<void()> key;
        bool still_playing;
    };
    const Step steps[] = {
        {"pause", [&] { press(actions::PlayPause{}); }, false},
        {"mute", [&] { press(actions::MuteUnmute{}); }, true},
        {"a frame forward", [&] { press(actions::SkipForward{}); }, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (!r.controls().playing) {
            press(actions::PlayPause{});
            wait(3100ms);
        }
        wait(400ms);
        ASSERT_TRUE(r.controls().playing);
        ASSERT_EQ(visibility(), OverlayVisibility::hidden);
        step.key();
        EXPECT_EQ(visibility(), OverlayVisibility::shown);
        EXPECT_EQ(r.controls().playing, step.still_playing);
        wait(3100ms);
        EXPECT_EQ(visibility() == OverlayVisibility::shown, !step.still_playing);
    }
    r.w.app.close_window(*window);
    r.w.settle();
}

// While the panel is told to keep its controls away, shown controls fade and pointer activity
// over the video shows none; once the flag clears they show again for the pointer resting there.
TEST(VideoPanel, SuppressedControlsFadeAndStayAwayUntilTheFlagClears) {
    VideoRun r;
    const auto video = r.onboard_video();
    r.select(r.filmed_outing(video), 1);
    const auto* area = r.w.node(kui::AccessRole::group, video_panel_title);
    ASSERT_NE(area, nullptr);
    const kui::Point over{area->bounds.origin.x + area->bounds.size.width / 2,
                          area->bounds.origin.y + 20};
    const kui::Point beside{over.x + 3, over.y + 3};
    r.move(over);
    ASSERT_NE(r.w.node(kui::AccessRole::button, "Play"), nullptr);
    const auto suppress = [&](bool on) {
        r.w.app.update(
            r.w.app.global<VideoPanelEntity>().entity,
            [&](VideoPanel& p, kui::Context<VideoPanel>& cx) { p.set_overlay_suppressed(on, cx); });
        r.w.settle();
    };

    suppress(true);
    EXPECT_TRUE(r.panel().overlay_suppressed());
    EXPECT_EQ(r.panel().overlay().visibility, OverlayVisibility::hiding) << "paused, yet it fades";
    r.w.test_app.advance_clock(200ms);
    r.w.settle();
    EXPECT_EQ(r.panel().overlay().visibility, OverlayVisibility::hidden);
    r.move(beside);
    r.move(over);
    EXPECT_EQ(r.panel().overlay().visibility, OverlayVisibility::hidden);
    EXPECT_EQ(r.w.node(kui::AccessRole::button, "Play"), nullptr);

    suppress(true);  // the same value again changes nothing
    EXPECT_EQ(r.panel().overlay().visibility, OverlayVisibility::hidden);
    suppress(false);
    EXPECT_FALSE(r.panel().overlay_suppressed());
    EXPECT_EQ(r.panel().overlay().visibility, OverlayVisibility::shown);
    r.move(beside);
    EXPECT_EQ(r.panel().overlay().visibility, OverlayVisibility::shown);
    EXPECT_NE(r.w.node(kui::AccessRole::button, "Play"), nullptr);
}

// The panel pops out into a window of its own, where it draws whole, and docks back when that
// window closes; its header (with the pop-out button) shows only while it is docked.
TEST(VideoPanel, PopsOutIntoAWindowOfItsOwnAndDocksBackWhenItCloses) {
    VideoRun r;
    r.w.settle();
    const auto* popout = r.w.node(kui::AccessRole::button, "Pop out Video Panel");
    ASSERT_NE(popout, nullptr);
    r.w.click(*popout);
    const auto window = r.panel().popout_window();
    ASSERT_TRUE(window);
    EXPECT_EQ(r.w.app.windows().size(), 2u);
    EXPECT_EQ(r.w.node(kui::AccessRole::button, "Pop out Video Panel"), nullptr);

    r.w.test_app.draw(*window);
    const auto& nodes = r.w.test_app.window(*window).access_nodes();
    EXPECT_TRUE(std::any_of(nodes.begin(), nodes.end(), [](const auto& node) {
        return node.info.role == kui::AccessRole::group &&
               node.info.label.view() == video_panel_title;
    }));

    r.w.app.close_window(*window);
    r.w.settle();
    EXPECT_FALSE(r.panel().popout_window());
    EXPECT_EQ(r.w.app.windows().size(), 1u);
    EXPECT_NE(r.w.node(kui::AccessRole::button, "Pop out Video Panel"), nullptr);
}

// The docked panel's header is a widget's header bar: 48 px high with 8 px padding, its pop-out
// button centred in it right above the video area and 8 px in from the panel's right edge.
TEST(VideoPanel, TheHeaderIsAWidgetsHeaderBar) {
    VideoRun r;
    r.w.settle();
    const auto* popout = r.w.node(kui::AccessRole::button, "Pop out Video Panel");
    const auto* area = r.w.node(kui::AccessRole::group, video_panel_title);
    ASSERT_NE(popout, nullptr);
    ASSERT_NE(area, nullptr);
    EXPECT_NEAR(area->bounds.top() - popout->bounds.center().y, 24, 0.5);
    EXPECT_NEAR(area->bounds.right() - popout->bounds.right(), 8, 0.5);
    EXPECT_TRUE(testing::save_screenshot(r.w.window, r.w.app, "video_panel_header.png"));
}

// With the panel in its own window, titled for it, the video shortcuts reach it there: the window
// takes the keys as it opens, and play, mute and leaving full screen answer as in the main window.
TEST(VideoPanel, ThePoppedOutPanelAnswersTheVideoShortcuts) {
    VideoRun r;
    r.w.settle();
    r.w.click(*r.w.node(kui::AccessRole::button, "Pop out Video Panel"));
    const auto window = r.panel().popout_window();
    ASSERT_TRUE(window);
    r.w.test_app.draw(*window);
    kui::Window& popped = r.w.test_app.window(*window);
    EXPECT_EQ(popped.title().str(), "Kelvanor - Video Panel");
    EXPECT_TRUE(popped.dispatch_action(actions::PlayPause{}));
    EXPECT_TRUE(r.controls().playing);
    EXPECT_TRUE(popped.dispatch_action(actions::PlayPause{}));
    EXPECT_FALSE(r.controls().playing);
    EXPECT_TRUE(popped.dispatch_action(actions::MuteUnmute{}));
    EXPECT_TRUE(r.controls().muted);
    EXPECT_TRUE(popped.dispatch_action(ToggleExpandedView{}))
        << "with no tile there is nothing to expand, but the key is the panel's";
    r.w.app.close_window(*window);
    r.w.settle();
}

// In the popped-out window the expand key shows full screen the lap whose tile lies under the
// pointer, the highlighted lap's when the pointer is over no tile, and leaves full screen again.
TEST(VideoPanel, TheExpandKeyShowsTheLapUnderThePointerFullScreen) {
    VideoRun r;
    const auto outing = r.filmed_outing(r.onboard_video());
    const LapHandle first = r.select(outing, 1);
    const LapHandle second = r.select(outing, 2);
    r.w.app.update(
        r.w.app.global<SelectedLapsEntity>().entity,
        [&](SelectedLaps& s, SelectionContext& cx) { highlight_lap(s, cx, first.id()); });
    r.w.settle();
    r.w.click(*r.w.node(kui::AccessRole::button, "Pop out Video Panel"));
    const auto window = r.panel().popout_window();
    ASSERT_TRUE(window);
    kui::Window& popped = r.w.test_app.window(*window);
    popped.resize({800, 1000});  // room for both tiles, one above the other
    // The tiles are placed for the area's size as the frame before laid it out.
    r.w.test_app.draw(*window);
    r.w.test_app.draw(*window);
    const auto fullscreen_lap = [&] {
        return r.w.app.global<SelectedLapsEntity>().entity.read(r.w.app).fullscreen;
    };
    const auto expand_at = [&](kui::Point at) {
        r.w.test_app.simulate_mouse_move(*window, at);
        EXPECT_TRUE(popped.dispatch_action(ToggleExpandedView{}));
        r.w.settle();
        r.w.test_app.draw(*window);
    };
    const auto second_tile = ViewBounds::bounds(second.id());
    ASSERT_TRUE(second_tile) << "each lap's tile records where it was drawn";
    expand_at(second_tile->center());
    ASSERT_TRUE(fullscreen_lap());
    EXPECT_TRUE(fullscreen_lap()->same_lap(second)) << "not the highlighted lap";
    expand_at(second_tile->center());
    EXPECT_FALSE(fullscreen_lap()) << "the key again leaves full screen";

    expand_at({1.0F, 1.0F});  // the window's corner, on no tile
    ASSERT_TRUE(fullscreen_lap());
    EXPECT_TRUE(fullscreen_lap()->same_lap(first));
    r.w.app.close_window(*window);
    r.w.settle();
}

// Two laps' tiles lie side by side in a wide window and one above the other in a tall one, each
// whole inside the window at the video's proportions, also where the area is too short or too
// narrow for tiles as wide or as high as it; such tiles sit in the middle of the area.
TEST(VideoPanel, TilesGoSideBySideInAWideAreaAndStackedInATallOne) {
    VideoRun r;
    const auto outing = r.filmed_outing(r.onboard_video());
    const LapHandle first = r.select(outing, 1);
    const LapHandle second = r.select(outing, 2);
    // Once open, the clips' video gives the tiles its proportions.
    const auto open = [&] {
        return r.panel().clips().size() == 2 && r.panel().clips().at(0)->is_open() &&
               r.panel().clips().at(1)->is_open();
    };
    r.run_for(5s, open);
    ASSERT_TRUE(open());
    r.w.click(*r.w.node(kui::AccessRole::button, "Pop out Video Panel"));
    const auto window = r.panel().popout_window();
    ASSERT_TRUE(window);
    kui::Window& popped = r.w.test_app.window(*window);
    const auto tiles_in = [&](kui::Size size) {
        popped.resize(size);
        r.w.test_app.draw(*window);
        r.w.test_app.draw(*window);
        return std::pair{*ViewBounds::bounds(first.id()), *ViewBounds::bounds(second.id())};
    };
    const auto area_in_window = [&] {
        for (const auto& node : popped.access_nodes())
            if (node.info.role == kui::AccessRole::group &&
                node.info.label.view() == video_panel_title)
                return node.bounds;
        ADD_FAILURE() << "no video area";
        return kui::Bounds{};
    };
    for (const kui::Size size :
         {kui::Size{1600, 400}, kui::Size{500, 1000}, kui::Size{1000, 400}, kui::Size{700, 700}}) {
        SCOPED_TRACE(size.width);
        const auto [a, b] = tiles_in(size);
        const bool wide = size.width > size.height;
        if (wide) {
            EXPECT_FLOAT_EQ(a.top(), b.top());
            EXPECT_GT(std::max(a.left(), b.left()), std::min(a.right(), b.right()));
        } else {
            EXPECT_FLOAT_EQ(a.left(), b.left());
            EXPECT_GT(std::max(a.top(), b.top()), std::min(a.bottom(), b.bottom()));
        }
        // Tiles made smaller to fit sit in the middle across their arrangement.
        const kui::Bounds area = area_in_window();
        if (wide)
            EXPECT_NEAR(a.top() - area.top(), area.bottom() - a.bottom(), 2.0F);
        else
            EXPECT_NEAR(a.left() - area.left(), area.right() - a.right(), 2.0F);
        for (const kui::Bounds& tile : {a, b}) {
            EXPECT_GE(tile.left(), 0.0F);
            EXPECT_LE(tile.right(), size.width);
            EXPECT_LE(tile.bottom(), size.height);
            EXPECT_NEAR(tile.size.width / tile.size.height, 160.0F / 120.0F, 0.05F);
        }
    }
    r.w.app.close_window(*window);
    r.w.settle();
}

// The mute and the volume are kept for the next run, saved a second after the last change.
TEST(VideoPanel, TheMuteIsKeptForTheNextRun) {
    media::testing::TempFolder folder;
    const std::filesystem::path persistence = folder.path() / "persistence";
    for (const bool muted_before : {false, true}) {
        PreferencesWriter writer([persistence] { return persistence; });
        PanelWindow w{
            kui::Size{900, 700}, PanelWindow::BesideView([&](kui::App& app) {
                app.set_global(PersistentStorage::load_from({.own = persistence}, writer));
                install_playback_controls(app);
                install_video_panel(app);
                return kui::to_any_view(app.global<VideoPanelEntity>().entity);
            })};
        w.settle();
        const auto& controls = w.app.global<PlaybackControlsEntity>().entity;
        EXPECT_EQ(w.app.read(controls).muted, muted_before);
        EXPECT_EQ(w.app.read(controls).volume, 1.0F);
        if (muted_before)
            break;
        // What the mute button and the mute shortcut run.
        w.app.update(
            w.app.global<VideoPanelEntity>().entity,
            [](VideoPanel& panel, kui::Context<VideoPanel>& cx) { panel.toggle_mute(cx.app()); });
        EXPECT_TRUE(w.app.read(controls).muted);
        w.test_app.advance_clock(audio_save_delay);
        w.settle();
        EXPECT_TRUE(writer.flush_with_deadline(std::chrono::seconds(10)));
    }
}

// A window taken away for a while is closed while the panel stays popped out (the next start
// opens it again); a docked panel has nothing to take away.
TEST(VideoPanel, ASuspendedWindowClosesAndThePanelStaysPoppedOut) {
    VideoRun r;
    r.w.settle();
    suspend_video_popout(r.w.app);  // docked: nothing to take away
    r.w.settle();
    EXPECT_EQ(r.w.app.windows().size(), 1u);
    EXPECT_FALSE(r.panel().popped_out());

    pop_out_video_panel(r.w.app);
    r.w.settle();
    ASSERT_TRUE(r.panel().popout_window());
    suspend_video_popout(r.w.app);
    r.w.settle();
    EXPECT_FALSE(r.panel().popout_window());
    EXPECT_TRUE(r.panel().popped_out());
    EXPECT_EQ(r.w.app.windows().size(), 1u);
}

// Resting on the mute button opens the volume slider, on the speed button the speed slider; a
// drag on either sets the playback controls (a volume unmutes), the clips play at the speed
// chosen, and an open slider keeps the controls shown during playback.
TEST(VideoPanel, TheMuteAndSpeedButtonsOpenSlidersThatSetTheControls) {
    VideoRun r;
    const auto video = r.onboard_video();
    r.select(r.filmed_outing(video), 1);
    ASSERT_EQ(r.panel().clips().size(), 1u);
    // The tile takes the picture's proportions once it arrives: wait for it, so the controls stay
    // where they are measured.
    r.run_for(5s, [&] { return r.shown_frame(0) >= 0; });
    ASSERT_GE(r.shown_frame(0), 0);
    set_playback_controls(r.w.app,
                          {.playing = false, .speed = 1.0F, .volume = 1.0F, .muted = true});
    r.w.settle();

    const kui::Point mute = r.button_centre("Unmute");
    EXPECT_TRUE(r.slider_thumbs().empty());
    r.move(mute);
    auto thumbs = r.slider_thumbs();
    ASSERT_EQ(thumbs.size(), 1u) << "resting on the mute button opens the volume slider";
    const kui::Bounds top = thumbs[0];
    EXPECT_LT(top.bottom(), mute.y) << "the slider stands above the button";

    // Up into the panel, onto the thumb of volume 1 at the track's top, and drag it down 3/4.
    for (float y = mute.y; y > top.center().y; y -= 6)
        r.move({mute.x, y});
    r.move(top.center());
    r.w.test_app.simulate_mouse_down(r.w.handle, top.center());
    r.w.settle();
    for (float dy = 10; dy <= 90; dy += 10)
        r.move({top.center().x, top.center().y + dy});
    r.w.test_app.simulate_mouse_up(r.w.handle, {top.center().x, top.center().y + 90});
    r.w.settle();
    EXPECT_NEAR(r.controls().volume, 0.25F, 0.051F);
    EXPECT_FALSE(r.controls().muted) << "a volume chosen on the slider unmutes";
    EXPECT_FALSE(r.controls().playing) << "a press on the slider is no click on the tile";
    EXPECT_NE(r.w.node(kui::AccessRole::button, "Mute"), nullptr);

    // The volume set elsewhere moves the slider's thumb along.
    set_playback_controls(r.w.app,
                          {.playing = false, .speed = 1.0F, .volume = 0.5F, .muted = false});
    r.w.settle();
    EXPECT_EQ(r.w.app.read(r.panel().volume_slider()).value().end, 0.5F);

    // During playback, a pointer resting on the open slider keeps the controls shown.
    r.w.app.update(r.w.app.global<VideoPanelEntity>().entity,
                   [&](VideoPanel& p, kui::Context<VideoPanel>&) { p.play_pause(r.w.app); });
    r.move({top.center().x, top.center().y + 40});
    r.move({top.center().x, top.center().y + 41});
    EXPECT_TRUE(r.panel().overlay().volume_open);
    for (int i = 0; i < 5; ++i) {
        r.w.test_app.advance_clock(1s);
        r.w.settle();
    }
    EXPECT_EQ(r.panel().overlay().visibility, OverlayVisibility::shown);
    r.w.app.update(r.w.app.global<VideoPanelEntity>().entity,
                   [&](VideoPanel& p, kui::Context<VideoPanel>&) { p.play_pause(r.w.app); });

    // The speed slider, logarithmic: its thumb of 1x stands halfway up its track of 0.25x to 4x.
    EXPECT_FLOAT_EQ(r.w.app.read(r.panel().speed_slider()).end_fraction, 0.5F);
    const kui::Point speed = r.button_centre("Reset Playback Speed");
    r.move(speed);
    thumbs = r.slider_thumbs();
    ASSERT_EQ(thumbs.size(), 1u) << "only the speed slider is open";
    const kui::Point one_x = thumbs[0].center();
    for (float y = speed.y; y > one_x.y; y -= 6)
        r.move({speed.x, y});
    r.move(one_x);
    r.w.test_app.simulate_mouse_down(r.w.handle, one_x);
    r.w.settle();
    for (float dy = 10; dy <= 40; dy += 10)
        r.move({one_x.x, one_x.y - dy});
    r.w.test_app.simulate_mouse_up(r.w.handle, {one_x.x, one_x.y - 40});
    r.w.settle();
    const float chosen = r.controls().speed;
    EXPECT_GT(chosen, 1.0F);
    EXPECT_LT(chosen, 4.0F);
    EXPECT_FLOAT_EQ(std::round(chosen / 0.05F) * 0.05F, chosen) << "in steps of 0.05";
    EXPECT_EQ(r.panel().clips().at(0)->speed(), static_cast<double>(chosen));
    auto texts = r.w.texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), speed_text(chosen)), texts.end());
    EXPECT_TRUE(testing::save_screenshot(r.w.window, r.w.app, "video_speed_slider.png"));

    // The speed button puts the slider, the clips and the text back at 1x.
    r.move(speed);
    const auto* reset = r.w.node(kui::AccessRole::button, "Reset Playback Speed");
    ASSERT_NE(reset, nullptr);
    r.w.click(*reset);
    EXPECT_EQ(r.controls().speed, 1.0F);
    EXPECT_EQ(r.w.app.read(r.panel().speed_slider()).value().end, 1.0F);
    EXPECT_EQ(r.panel().clips().at(0)->speed(), 1.0);
    texts = r.w.texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "1.00x"), texts.end());
}

// A press on the progress track seeks there; the drag that follows carries the panel and seeks
// wherever the pointer goes, clamped to the track's ends, even outside the video.
TEST(VideoPanel, DraggingTheProgressTrackMovesTheCursorAlongItsRange) {
    VideoRun r;
    const auto video = r.onboard_video();
    r.select(r.filmed_outing(video), 1);
    r.run_for(5s, [&] { return r.shown_frame(0) >= 0; });
    ASSERT_GE(r.shown_frame(0), 0);
    const auto range = cursor_extent(r.w.app.global<CursorEntity>().entity.read(r.w.app), r.w.app);
    ASSERT_TRUE(range);
    const kui::Point play = r.button_centre("Play");
    const auto* area = r.w.node(kui::AccessRole::group, video_panel_title);
    ASSERT_NE(area, nullptr);
    // The track's hit area lies just above the button row, across the bar.
    const float track_y = play.y - 16 - 14;
    const float middle = area->bounds.center().x;
    r.move({middle, track_y});
    r.w.test_app.simulate_mouse_down(r.w.handle, {middle, track_y});
    r.w.settle();
    const double pressed = r.cursor();
    EXPECT_GT(pressed, range->first + 0.3 * (range->second - range->first));
    EXPECT_LT(pressed, range->first + 0.7 * (range->second - range->first));

    r.move({middle + 20, track_y});
    const kui::ActiveDrag* drag = r.w.window.active_drag();
    ASSERT_NE(drag, nullptr);
    const ProgressBarDrag* payload = drag->payload_as<ProgressBarDrag>();
    ASSERT_NE(payload, nullptr);
    EXPECT_EQ(payload->panel, r.w.app.global<VideoPanelEntity>().entity.id());
    EXPECT_GT(r.cursor(), pressed);

    r.move({100, track_y + 200});  // over the files panel
    EXPECT_DOUBLE_EQ(r.cursor(), range->first);
    r.move({area->bounds.right() - 2, track_y});
    EXPECT_DOUBLE_EQ(r.cursor(), range->second);
    r.w.test_app.simulate_mouse_up(r.w.handle, {area->bounds.right() - 2, track_y});
    r.w.settle();
    EXPECT_EQ(r.w.window.active_drag(), nullptr);
    r.move({middle, track_y});
    EXPECT_DOUBLE_EQ(r.cursor(), range->second) << "a move without the button held seeks nothing";
}

// With two tiles side by side the bar spans both and the gap between them: each tile shades its
// own part behind it, from the bar's top to the tile's bottom across the tile's whole width, and
// nothing is shaded outside the tiles.
TEST(VideoPanel, EachTileShadesThePictureBehindTheShownControls) {
    VideoRun r;
    const auto outing = r.filmed_outing(r.onboard_video());
    const LapHandle first = r.select(outing, 1);
    const LapHandle second = r.select(outing, 2);
    r.w.click(*r.w.node(kui::AccessRole::button, "Pop out Video Panel"));
    const auto window = r.panel().popout_window();
    ASSERT_TRUE(window);
    kui::Window& popped = r.w.test_app.window(*window);
    popped.resize({1600, 400});
    r.w.test_app.draw(*window);
    r.w.test_app.draw(*window);
    const kui::Hsla app = orsolt::ui::design::design_color("app");
    // The translucent quads of the app colour, the shades.
    const auto shades = [&] {
        r.w.test_app.draw(*window);
        std::vector<kui::QuadPrimitive> found;
        for (const kui::QuadPrimitive* quad : popped.scene().all<kui::QuadPrimitive>())
            if (quad->background && quad->background->h == app.h && quad->background->s == app.s &&
                quad->background->l == app.l && quad->background->a > 0.0F &&
                quad->background->a < app.a)
                found.push_back(*quad);
        return found;
    };
    EXPECT_TRUE(shades().empty()) << "no shade while the controls are hidden";

    const kui::Point over = ViewBounds::bounds(first.id())->center();
    for (int i = 0; i < 2; ++i) {  // the second move finds the bar where it was laid out
        r.w.test_app.simulate_mouse_move(*window, over);
        r.w.test_app.advance_clock(200ms);  // past the fade in
        r.w.settle();
        r.w.test_app.draw(*window);
    }
    ASSERT_EQ(r.panel().overlay().visibility, OverlayVisibility::shown);
    const kui::Window::AccessNode* play = nullptr;
    for (const kui::Window::AccessNode& node : popped.access_nodes())
        if (node.info.role == kui::AccessRole::button && node.info.label == "Play")
            play = &node;
    ASSERT_NE(play, nullptr);
    const auto found = shades();
    ASSERT_EQ(found.size(), 2U);
    for (const LapHandle& lap : {first, second}) {
        const kui::Bounds tile = *ViewBounds::bounds(lap.id());
        const auto shade = std::ranges::find_if(
            found, [&](const kui::QuadPrimitive& q) { return q.bounds.left() == tile.left(); });
        ASSERT_NE(shade, found.end());
        EXPECT_FLOAT_EQ(shade->bounds.size.width, tile.size.width);
        EXPECT_FLOAT_EQ(shade->bounds.top(), found[0].bounds.top()) << "both from the bar's top";
        EXPECT_GT(shade->bounds.top(), tile.top());
        EXPECT_LT(shade->bounds.top(), play->bounds.top());
        EXPECT_NEAR(shade->bounds.bottom(), tile.bottom(), 1.0F);
        EXPECT_NEAR(shade->background->a, 0.9F * app.a, 1e-4F);
    }
    r.w.app.close_window(*window);
    r.w.settle();
}

TEST(VideoPanel, WithoutAVideoThePanelSaysSo) {
    VideoRun r;
    r.w.settle();
    const auto texts = r.w.texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "No laps with videos selected"), texts.end());
}

// A full-screen lap without a clip of its own leaves the panel to its placeholder: the other laps'
// tiles do not take its place, and the header with the pop-out button is gone as for any
// full-screen lap.
TEST(VideoPanel, AFullScreenLapWithoutAClipShowsThePlaceholderWithoutTheHeader) {
    VideoRun r;
    r.select(r.filmed_outing(r.onboard_video()), 1);
    OutingBuilder builder(CircuitSpec{}, 10.0);
    builder.drive(5, 60).drive(60, 60).drive(5, 60);
    const LapHandle unfilmed = r.select(r.w.add(builder.build(), "unfilmed"), 1);
    const auto shows = [&](std::string_view text) {
        const auto texts = r.w.texts();
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    };
    const auto has_popout = [&] {
        return r.w.node(kui::AccessRole::button, "Pop out Video Panel") != nullptr;
    };
    EXPECT_FALSE(shows("No laps with videos selected")) << "the filmed lap's tile shows";
    EXPECT_TRUE(shows(video_panel_title));
    EXPECT_TRUE(has_popout());
    r.w.app.update(
        r.w.app.global<SelectedLapsEntity>().entity,
        [&](SelectedLaps& s, SelectionContext& cx) { set_fullscreen_lap(s, cx, unfilmed); });
    r.w.settle();
    ASSERT_TRUE(r.w.app.global<SelectedLapsEntity>().entity.read(r.w.app).fullscreen);
    EXPECT_TRUE(shows("No laps with videos selected"));
    EXPECT_FALSE(shows(video_panel_title));
    EXPECT_FALSE(has_popout());
}

// A paused panel stops polling once the clip shows what it can for the cursor: the picture there,
// or the last picture when the cursor is past the video's end (an idle window must not wake 60
// times a second).
TEST(VideoPanel, RestsOnceTheClipShowsWhatItCanForTheCursor) {
    VideoRun r;
    constexpr double video_seconds = 30.0;
    const auto video = r.onboard_video(video_seconds);
    const auto outing = r.filmed_outing(video);
    const LapHandle lap = r.select(outing, 1);
    ASSERT_EQ(r.panel().clips().size(), 1u);
    const double start = r.lap_start_time(lap);
    const auto frame_at = [&](double cursor) {
        return static_cast<int>(std::lround((start + cursor) * frame_rate));
    };
    // Past the end the clip holds the video's last picture.
    const int last_frame = static_cast<int>(video_seconds * frame_rate) - 1;
    struct Case {
        double cursor;
        int lowest_frame;
        int highest_frame;
    };
    for (const Case c : {Case{10.0, frame_at(10.0), frame_at(10.0)},
                         Case{video_seconds + 10.0 - start, last_frame, last_frame},
                         Case{12.5, frame_at(12.5), frame_at(12.5)}}) {
        r.move_cursor(c.cursor);
        const auto shows_it = [&] {
            const int shown = r.shown_frame(0);
            return shown >= c.lowest_frame && shown <= c.highest_frame;
        };
        r.run_for(5s, shows_it);
        ASSERT_TRUE(shows_it()) << "at " << c.cursor << " s: " << r.shown_frame(0);
        r.run_for(1s, [&] { return !VideoPanelProbe::busy(r.panel(), r.w.app); });
        EXPECT_FALSE(VideoPanelProbe::busy(r.panel(), r.w.app)) << "at " << c.cursor << " s";
    }
}

// A change of the clip's lap data asks for the frame at the cursor again, as a cursor move does.
TEST(VideoPanel, AnUpdateOfTheClipsLapLooksItsFrameUpAgain) {
    VideoRun r;
    const auto video = r.onboard_video(30.0);
    const auto outing = r.filmed_outing(video);
    const LapHandle lap = r.select(outing, 1);
    ASSERT_EQ(r.panel().clips().size(), 1u);
    r.move_cursor(10.0);
    r.run_for(5s,
              [&] { return r.shown_frame(0) >= 0 && !VideoPanelProbe::busy(r.panel(), r.w.app); });
    ASSERT_FALSE(VideoPanelProbe::busy(r.panel(), r.w.app)) << "the clip rests on its frame";
    const auto entity = lap.recorded.upgrade();
    ASSERT_TRUE(entity);
    replace_lap(r.w.app, *entity, lap_snapshot(r.w.app, *entity), {});
    EXPECT_TRUE(VideoPanelProbe::busy(r.panel(), r.w.app)) << "the clip asks for its frame again";
    r.run_for(5s, [&] { return !VideoPanelProbe::busy(r.panel(), r.w.app); });
    EXPECT_FALSE(VideoPanelProbe::busy(r.panel(), r.w.app));
}

// A pause ends the playback at once: the answer to the playback's last question, still on its
// way, no longer moves the cursor.
TEST(VideoPanel, APauseKeepsTheCursorWhereThePauseFoundIt) {
    VideoRun r;
    const auto video = r.onboard_video(30.0);
    const auto outing = r.filmed_outing(video);
    (void)r.select(outing, 1);
    r.move_cursor(10.0);
    const auto play_pause = [&] {
        r.w.app.update(r.w.app.global<VideoPanelEntity>().entity,
                       [&](VideoPanel& p, kui::Context<VideoPanel>&) { p.play_pause(r.w.app); });
    };
    play_pause();
    r.run_for(3s, [&] { return r.cursor() > 10.5; });
    ASSERT_GT(r.cursor(), 10.5) << "playing moves the cursor on";
    play_pause();
    const double paused = r.cursor();
    r.run_for(300ms);
    EXPECT_EQ(r.cursor(), paused);
}

// A lap moved along the axis asks its clip for the frame at the cursor again: the same cursor
// falls on another moment of the lap.
TEST(VideoPanel, AnOffsetOfTheClipsLapLooksItsFrameUpAgain) {
    VideoRun r;
    const auto video = r.onboard_video(30.0);
    const auto outing = r.filmed_outing(video);
    const LapHandle lap = r.select(outing, 1);
    ASSERT_EQ(r.panel().clips().size(), 1u);
    r.move_cursor(10.0);
    r.run_for(5s,
              [&] { return r.shown_frame(0) >= 0 && !VideoPanelProbe::busy(r.panel(), r.w.app); });
    ASSERT_FALSE(VideoPanelProbe::busy(r.panel(), r.w.app)) << "the clip rests on its frame";
    const int before = r.shown_frame(0);
    r.w.app.update(
        r.w.app.global<SelectedLapsEntity>().entity, [&](SelectedLaps& laps, SelectionContext& cx) {
            set_presentation(laps, cx, lap.id(), laps.find(lap.id())->color_index, 2.0, 0.0);
        });
    EXPECT_TRUE(VideoPanelProbe::busy(r.panel(), r.w.app)) << "the clip asks for its frame again";
    r.run_for(5s, [&] { return !VideoPanelProbe::busy(r.panel(), r.w.app); });
    EXPECT_FALSE(VideoPanelProbe::busy(r.panel(), r.w.app));
    EXPECT_NE(r.shown_frame(0), before) << "two seconds of the lap away";
}

// A lap filmed by two videos gets one tile, showing the first of its clips with a picture: here
// the second video cannot be opened, and its failure is in no tile.
TEST(VideoPanel, ALapWithTwoVideosHasOneTileShowingItsFirstClipWithAPicture) {
    VideoRun r;
    const auto video = r.onboard_video();
    change_track(r.w.app,
                 {.track = CurrentTrack{.track = telemetry::testing::make_circuit_track({}),
                                        .source_path = std::nullopt}});
    r.w.settle();
    OutingBuilder builder(CircuitSpec{}, 10.0);
    builder.drive(5, 60).drive(60, 60).drive(59, 59).drive(5, 60);
    builder.filmed_by(video.string()).filmed_by((r.folder.path() / "missing.mp4").string());
    const auto outing = r.w.add(builder.build(), "filmed twice");
    r.w.app.update(r.w.app.global<CursorEntity>().entity,
                   [](CursorState& c, CursorContext& cx) { set_axis(c, cx, CursorAxis::time); });
    r.select(outing, 1);
    ASSERT_EQ(r.panel().clips().size(), 2u);
    r.move_cursor(10.0);
    r.run_for(5s, [&] {
        return r.panel().clips().at(1)->failure().has_value() && r.shown_frame(0) >= 0;
    });
    ASSERT_TRUE(r.panel().clips().at(1)->failure());
    r.w.settle();
    for (const std::string& text : r.w.texts())
        EXPECT_EQ(text.find("Failed to load video"), std::string::npos) << text;
    EXPECT_TRUE(ViewBounds::bounds(r.panel().clips().at(0)->lap().id())) << "the lap's tile";
}

// Laps selected outside a staged change of the selection all get their clips and tiles, past
// the four clips and 16 laps that bound a staged change, and all are counted.
TEST(VideoPanel, EverySelectedLapHasItsClipsAndTileBeyondTheStagedLimits) {
    VideoRun r;
    change_track(r.w.app,
                 {.track = CurrentTrack{.track = telemetry::testing::make_circuit_track({}),
                                        .source_path = std::nullopt}});
    r.w.settle();
    OutingBuilder builder(CircuitSpec{}, 10.0);
    // A file that is not there fails to open at once: no worker decodes for the many clips.
    builder.drive(5, 60).drive(760, 40).drive(5, 60).filmed_by(
        (r.folder.path() / "missing.mp4").string());
    const auto outing = r.w.add(builder.build(), "many laps");
    ASSERT_GE(r.w.app.read(outing).laps.size(), 18U);
    std::vector<LapHandle> laps;
    for (std::size_t i = 1; i <= 17; ++i)
        laps.push_back(r.select(outing, i));
    EXPECT_EQ(r.panel().clips().size(), 17U);
    EXPECT_EQ(r.panel().membership().size(), 17U);
    const auto& counts = r.w.app.global<PlaybackControlsEntity>();
    EXPECT_EQ(counts.lap_count, 17U);
    EXPECT_EQ(counts.clip_count, 17U);
    r.w.settle();
    for (const LapHandle& lap : laps)
        EXPECT_TRUE(ViewBounds::bounds(lap.id())) << "a tile for every lap";
}

// A lap filmed at two proportions has the tile of its widest video, whichever clip it shows.
TEST(VideoPanel, ALapFilmedAtTwoProportionsHasTheTileOfItsWidestVideo) {
    VideoRun r;
    const auto narrow = r.onboard_video();
    const auto wide = media::testing::make_counter_video(r.folder.path(), "wide.mp4",
                                                         {.width = 320,
                                                          .height = 120,
                                                          .frame_rate = frame_rate,
                                                          .seconds = 70.0,
                                                          .keyframe_interval = frame_rate,
                                                          .with_sound = false,
                                                          .index_at_front = false});
    change_track(r.w.app,
                 {.track = CurrentTrack{.track = telemetry::testing::make_circuit_track({}),
                                        .source_path = std::nullopt}});
    r.w.settle();
    OutingBuilder builder(CircuitSpec{}, 10.0);
    builder.drive(5, 60).drive(60, 60).drive(59, 59).drive(5, 60);
    builder.filmed_by(narrow.string()).filmed_by(wide.string());
    const auto outing = r.w.add(builder.build(), "filmed twice");
    r.w.app.update(r.w.app.global<CursorEntity>().entity,
                   [](CursorState& c, CursorContext& cx) { set_axis(c, cx, CursorAxis::time); });
    const LapHandle lap = r.select(outing, 1);
    ASSERT_EQ(r.panel().clips().size(), 2u);
    r.move_cursor(10.0);
    const auto both_open = [&] {
        return r.panel().clips().at(0)->is_open() && r.panel().clips().at(1)->is_open() &&
               r.picture(0);
    };
    r.run_for(5s, both_open);
    ASSERT_TRUE(both_open());
    r.w.settle();
    const auto tile = ViewBounds::bounds(lap.id());
    ASSERT_TRUE(tile);
    EXPECT_NEAR(tile->size.width / tile->size.height, 320.0F / 120.0F, 0.1F);
}

// Two laps of one outing share its video: when it cannot be opened, each lap keeps its tile,
// bordered and without a picture, and the failure is written to the log once for each clip.
TEST(VideoPanel, ATileOfAVideoThatCannotBeOpenedStaysWithoutAPictureAndTheFailureIsLogged) {
    auto ring = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16);
    telemetry::set_module_log_sinks({ring});
    struct SinksReset {
        ~SinksReset() { telemetry::set_module_log_sinks({}); }
    } sinks_reset;
    VideoRun r;
    const auto outing = r.filmed_outing(r.folder.path() / "missing.mp4");
    std::vector<LapHandle> laps;
    for (const std::size_t index : {1U, 2U}) {
        laps.push_back(LapHandle::of_lap(r.w.app.read(outing).laps.at(index), outing));
        r.w.app.update(
            r.w.app.global<SelectedLapsEntity>().entity,
            [&](SelectedLaps& s, SelectionContext& cx) { select_lap(s, cx, laps.back(), 0); });
    }
    r.w.settle();
    ASSERT_EQ(r.panel().clips().size(), 2u);
    r.run_for(5s, [&] {
        return r.panel().clips().at(0)->failure().has_value() &&
               r.panel().clips().at(1)->failure().has_value();
    });
    r.w.settle();
    for (const LapHandle& lap : laps)
        EXPECT_TRUE(ViewBounds::bounds(lap.id())) << "the lap keeps its tile";
    for (const std::string& text : r.w.texts())
        EXPECT_EQ(text.find("Failed to load video"), std::string::npos) << text;
    EXPECT_TRUE(r.w.window.scene().all<kui::ImagePrimitive>().empty()) << "no picture";
    std::size_t logged = 0;
    for (const std::string& line : ring->last_formatted())
        logged += line.find("Failed to load video: ") != std::string::npos ? 1 : 0;
    EXPECT_EQ(logged, 2u) << "one line for each clip";
}

// How many of the process's open descriptors name the file.
int descriptors_on(const std::filesystem::path& file) {
    int count = 0;
    std::error_code error;
    const auto wanted = std::filesystem::canonical(file, error);
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        std::error_code unreadable;
        if (std::filesystem::read_symlink(entry.path(), unreadable) == wanted)
            ++count;
    }
    return count;
}

// The clock stands still here, so no timer of the panel can fire: what draws the panel again is
// the worker's signal for each picture it delivers.
TEST(VideoPanel, EachDeliveredPictureDrawsThePanelAgainWithoutATimer) {
    VideoRun r;
    const auto video = r.onboard_video(30.0);
    const auto outing = r.filmed_outing(video);
    const LapHandle lap = r.select(outing, 1);
    ASSERT_EQ(r.panel().clips().size(), 1u);
    const double start = r.lap_start_time(lap);
    int redraws = 0;
    const auto counting = r.w.app.observe(r.w.app.global<VideoPanelEntity>().entity,
                                          [&](const auto&, kui::App&) { ++redraws; });
    for (const double seconds : {10.0, 20.0}) {
        const int expected = static_cast<int>(std::lround((start + seconds) * frame_rate));
        const int before = redraws;
        r.move_cursor(seconds);
        const auto end = std::chrono::steady_clock::now() + 5s;
        while (std::chrono::steady_clock::now() < end &&
               (r.shown_frame(0) != expected || redraws == before)) {
            std::this_thread::sleep_for(4ms);
            r.w.settle();
        }
        EXPECT_EQ(r.shown_frame(0), expected) << seconds << " s";
        EXPECT_GT(redraws, before) << "the delivered picture drew the panel at " << seconds << " s";
    }
}

// Closing the panel's clips at the program's end waits until each worker has let go of its video
// file: none of the process's descriptors names it afterwards.
TEST(VideoPanel, ClosingTheClipsWaitsUntilTheirWorkersLetGoOfTheFiles) {
    VideoRun r;
    const auto video = r.onboard_video(30.0);
    const auto outing = r.filmed_outing(video);
    (void)r.select(outing, 1);
    r.move_cursor(10.0);
    r.run_for(5s, [&] { return r.shown_frame(0) >= 0; });
    ASSERT_GE(r.shown_frame(0), 0);
    EXPECT_GE(descriptors_on(video), 1) << "the worker reads the file";
    EXPECT_TRUE(close_video_panel(r.w.app, 10s));
    EXPECT_EQ(descriptors_on(video), 0);
    EXPECT_TRUE(r.panel().clips().empty());
    r.w.settle();
}

TEST(VideoPanel, AClipThatCannotBeOpenedSaysWhyAndThePanelStaysUsable) {
    VideoRun r;
    const auto damaged = r.folder.path() / "damaged.mp4";
    std::ofstream(damaged) << "not a video at all";
    const auto outing = r.filmed_outing(damaged);
    r.select(outing, 1);
    ASSERT_EQ(r.panel().clips().size(), 1u);
    r.run_for(5s, [&] { return r.panel().clips().at(0)->failure().has_value(); });
    ASSERT_TRUE(r.panel().clips().at(0)->failure());
    EXPECT_FALSE(VideoPanelProbe::busy(r.panel(), r.w.app));
    r.move_cursor(5.0);
    r.w.settle();  // no crash, nothing waits
    EXPECT_FALSE(VideoPanelProbe::busy(r.panel(), r.w.app));
}

}  // namespace
}  // namespace kelvanor::desk
