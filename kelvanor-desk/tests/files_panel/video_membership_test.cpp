// The video panel's part in a staged change of the lap selection, against clips of generated
// videos attached to real outings: clips are gathered privately one per step, swapped in at once,
// and taken apart afterwards without touching the clips the panel goes on showing.
#include "kelvanor-desk/video/video_membership.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "files_panel/panel_fixture.hpp"
#include "files_panel/published_source.hpp"
#include "files_panel/service_thread.hpp"
#include "kelvanor-desk-model/state/cursor.hpp"
#include "kelvanor-desk-model/state/playback_controls.hpp"
#include "kelvanor-desk/bridge/workspace_areas.hpp"
#include "kelvanor-desk/files_panel/track_change.hpp"
#include "kelvanor-desk/files_panel/worker_jobs.hpp"
#include "kelvanor-desk/root/lap_alignment_guard.hpp"
#include "kelvanor-media/audio_player.hpp"
#include "kelvanor-media/codec_library.hpp"
#include "laps/circuit_fixture.hpp"
#include "support/test_videos.hpp"
#include "support/video_panel_probe.hpp"

namespace kelvanor::desk {
namespace {

using namespace std::chrono_literals;
using application::ErrorCode;
using telemetry::testing::CircuitSpec;
using telemetry::testing::OutingBuilder;
using testing::PanelWindow;

using Selection = std::shared_ptr<const std::vector<SelectedLapEntry>>;

// Members are destroyed in reverse order after the destructor body, and the fixture relies on it:
// the body closes the panel's clips first, then the path, the folder and the window go, and
// workers_ended goes last. Moving a member across another changes what is still alive when a
// worker thread finishes.
struct MembershipRun {
    // It has no state; its destructor is the point. Declared first, it runs after the window and
    // its app are gone and waits up to ten seconds each for the video and the audio workers, so
    // threads of one test do not run on into the next.
    struct WorkersEnded {
        ~WorkersEnded() {
            media::wait_for_video_workers(std::chrono::seconds(10));
            media::wait_for_audio_workers(std::chrono::seconds(10));
        }
    } workers_ended;
    // The window's root is the panel that install_video_panel put in the app's globals, so the
    // clips the tests inspect belong to the view being laid out. The playback controls are
    // installed before the panel, in the order these calls must keep if the panel looks them up.
    PanelWindow w{kui::Size{900, 700}, PanelWindow::BesideView([](kui::App& app) {
                      install_playback_controls(app);
                      install_video_panel(app);
                      return kui::to_any_view(app.global<VideoPanelEntity>().entity);
                  })};
    media::testing::TempFolder folder;
    // The initialiser uses folder.path(), so folder has to stay declared above it. Ten frames a
    // second for 70 seconds gives 700 small frames without sound, and the cursor positions the
    // tests use, 10 and 30 seconds, are moved to on laps filmed by this one file.
    std::filesystem::path video = media::testing::make_counter_video(folder.path(), "onboard.mp4",
                                                                     {.width = 64,
                                                                      .height = 48,
                                                                      .frame_rate = 10,
                                                                      .seconds = 70.0,
                                                                      .keyframe_interval = 10,
                                                                      .with_sound = false,
                                                                      .index_at_front = false});

    // The clips close while the app and its UI executor still stand, as at the program's end: a
    // worker's last signal must not reach an executor that is being taken down.
    ~MembershipRun() { close_video_panel(w.app, 10s); }
    // The track is set and settled before any outing is added, so the outings a test builds
    // afterwards join an app that already has its circuit track.
    MembershipRun() {
        change_track(w.app,
                     {.track = CurrentTrack{.track = telemetry::testing::make_circuit_track({}),
                                            .source_path = std::nullopt}});
        w.settle();
    }
    // An outing of three laps, filmed or not.
    kui::Entity<LoadedOuting> outing(bool filmed) {
        // Each call builds a separate outing with laps of its own, while the filmed ones all name
        // the same video file. Five calls with true therefore give five laps that need five clips,
        // though there is one file on disk.
        OutingBuilder builder(CircuitSpec{}, 10.0);
        builder.drive(5, 60).drive(60, 60).drive(59, 59).drive(5, 60);
        if (filmed)
            builder.filmed_by(video.string());
        return w.add(builder.build(), filmed ? "filmed" : "plain");
    }
    // The index is checked: at() throws when the outing has fewer laps than the test expects, so a
    // changed drive pattern shows up here instead of as a bad handle later.
    static LapHandle lap(const kui::App& app, const kui::Entity<LoadedOuting>& outing,
                         std::size_t index) {
        return LapHandle::of_lap(app.read(outing).laps.at(index), outing);
    }
    // Adds to the present selection and does not replace it. All the laps go in within one update,
    // and the settle after it lets the panel react, so a test can read the panel's clips as soon
    // as this returns.
    void select(const std::vector<LapHandle>& laps) {
        w.app.update(w.app.global<SelectedLapsEntity>().entity,
                     [&](SelectedLaps& s, SelectionContext& cx) {
                         for (const LapHandle& lap : laps)
                             select_lap(s, cx, lap, 0);
                     });
        w.settle();
    }
    // Builds the lap list a change would lead to without touching the app's selection. It keeps
    // duplicates and order as given, and the list is shared as const, so it stays the same while
    // the change is stepped.
    static Selection planned(const std::vector<LapHandle>& laps) {
        std::vector<SelectedLapEntry> entries;
        for (const LapHandle& lap : laps)
            entries.push_back({.lap = lap});
        return std::make_shared<const std::vector<SelectedLapEntry>>(std::move(entries));
    }
    const kui::Entity<VideoPanel>& panel_entity() {
        return w.app.global<VideoPanelEntity>().entity;
    }
    const VideoPanel& panel() { return w.app.read(panel_entity()); }
    // Only starts a change: a refusal here leaves no PreparedVideoChange to take apart, while a
    // change that was returned has to be finished or abandoned, and then dismantled, by the test.
    std::expected<PreparedVideoChange, application::ApplicationError> prepare(Selection laps) {
        return VideoMembership::prepare_change(panel_entity(), std::move(laps), w.app);
    }
    // Steps until every lap was visited; the error of the step that failed.
    std::expected<void, application::ApplicationError> gather(PreparedVideoChange& change) {
        // A hundred steps is a guard against a change that never reports its end, far above the 16
        // laps the largest passing plan in these tests holds.
        for (int step = 0; step < 100; ++step) {
            auto done = VideoMembership::commit_change(change, w.app);
            // Two answers are nested here: the expected says whether the step failed, and the bool
            // inside it whether gathering is complete. Testing only the outer one would stop after
            // the first step.
            if (!done)
                return std::unexpected(done.error());
            if (*done)
                return {};
        }
        ADD_FAILURE() << "gathering never ended";
        return {};
    }
    // Works for a change that was refused and for one that was finished, since both may still hold
    // clips to let go. The check at the end fails the test if a hundred steps did not empty it.
    static void dismantle(PreparedVideoChange& change) {
        for (int step = 0; step < 100 && !change.empty(); ++step)
            VideoMembership::abandon_step(change);
        EXPECT_TRUE(change.empty());
    }
    // Opening and decoding run on real threads, so the deadline is real time, while the app's
    // clock is moved by hand. Each turn sleeps at least 4 ms and advances the app by 16 ms: a span
    // of 5 s allows at most about 1250 turns, or 20 s of app time. Running out of time is not
    // reported, so callers check their condition again afterwards.
    void run_for(std::chrono::milliseconds span, const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + span;
        while (std::chrono::steady_clock::now() < end && !done()) {
            std::this_thread::sleep_for(4ms);
            w.test_app.advance_clock(16ms);
            w.settle();
        }
    }
};

// Three changes run one after another on the same panel: one that adds a clip, one that alters
// nothing and one that drops a lap. Each goes through prepare, gather, validate, finish and
// dismantle, in that order, and the later ones depend on the clips the earlier ones left.
TEST(VideoMembership, GathersPrivatelySwapsAtOnceAndReusesTheClipsOfLapsThatStay) {
    MembershipRun r;
    const auto filmed = r.outing(true);
    const auto plain = r.outing(false);
    const LapHandle first = MembershipRun::lap(r.w.app, filmed, 0);
    const LapHandle second = MembershipRun::lap(r.w.app, filmed, 1);
    const LapHandle unfilmed = MembershipRun::lap(r.w.app, plain, 0);
    r.select({first});
    ASSERT_EQ(r.panel().clips().size(), 1u);
    // Kept as a shared pointer so that later comparisons are by identity: the test wants this very
    // clip to survive the change, and an equal one made anew would not do.
    const std::shared_ptr<VideoClip> shown = r.panel().clips().front();

    auto change = r.prepare(MembershipRun::planned({first, second, unfilmed}));
    ASSERT_TRUE(change.has_value()) << change.error().message;
    ASSERT_TRUE(r.gather(*change).has_value());
    // Gathered, not applied: the new clip waits behind its gate and the panel is unchanged.
    ASSERT_EQ(change->created_clips.size(), 1u);
    // The clip is held here because finishing and dismantling take the change apart, and the test
    // still has to ask this clip whether it was stopped and whether it draws.
    const std::shared_ptr<VideoClip> made = change->created_clips.front();
    ASSERT_TRUE(made->playback_link());
    ASSERT_EQ(change->held_gates.size(), 1u);
    // The gate is compared with the clip's own link, so the gate the change holds is known to be
    // the one that keeps this clip back. Holding some other gate would leave the clip free to draw
    // early.
    EXPECT_EQ(change->held_gates.front().gate, made->playback_link()->gate) << "the change's link";
    // A clip is looked up by lap and video together. The lap id alone would not do, as one lap can
    // have several videos.
    EXPECT_EQ(find_clip(change->membership, first.id(), r.video.string()), shown) << "reused";
    // Being present with an empty list differs from being absent: the lap takes part in the
    // membership and counts as a lap, which is why three laps are expected after the swap although
    // there are two clips.
    ASSERT_TRUE(change->membership.contains(unfilmed.id()));
    EXPECT_TRUE(change->membership.at(unfilmed.id()).empty()) << "a lap without videos joins";
    EXPECT_EQ(r.panel().clips().size(), 1u);
    // The file is allowed to open while the gate is shut, and the test waits for that on purpose:
    // before the file is open, a clip without a picture would prove nothing about the gate.
    r.run_for(5s, [&] { return made->is_open(); });
    ASSERT_TRUE(made->is_open());
    EXPECT_FALSE(VideoPanelProbe::waiting(*made)) << "a gated clip asks for no frame";
    EXPECT_EQ(made->picture(), nullptr);

    // Validation comes directly before finishing, with no turn of the app in between, so nothing
    // can move the controls or the selection after the last check that can still refuse.
    ASSERT_TRUE(VideoMembership::validate_change(*change, r.w.app).has_value());
    VideoMembership::finish_validated_change(*change, r.w.app);
    EXPECT_EQ(r.panel().membership().size(), 3u);
    EXPECT_EQ(r.panel().clips(), (std::vector<std::shared_ptr<VideoClip>>{shown, made}));
    EXPECT_FALSE(made->playback_link()) << "finishing takes the link out of the clip";
    MembershipRun::dismantle(*change);
    EXPECT_FALSE(shown->stopped());
    EXPECT_FALSE(made->stopped()) << "taking the finished change apart leaves the panel's clips";
    r.run_for(5s, [&] { return made->picture() != nullptr; });
    EXPECT_NE(made->picture(), nullptr) << "an opened gate lets the clip draw";

    // The same laps again: nothing is made, stopped or shut down.
    auto again = r.prepare(MembershipRun::planned({first, second, unfilmed}));
    ASSERT_TRUE(again.has_value());
    ASSERT_TRUE(r.gather(*again).has_value());
    EXPECT_TRUE(again->created_clips.empty());
    ASSERT_TRUE(VideoMembership::validate_change(*again, r.w.app).has_value());
    VideoMembership::finish_validated_change(*again, r.w.app);
    MembershipRun::dismantle(*again);
    EXPECT_EQ(r.panel().clips(), (std::vector<std::shared_ptr<VideoClip>>{shown, made}));
    EXPECT_FALSE(shown->stopped() || made->stopped());

    // Down to the second lap: the first lap's clip is stopped by the swap, shut down after it.
    auto fewer = r.prepare(MembershipRun::planned({second}));
    ASSERT_TRUE(fewer.has_value());
    ASSERT_TRUE(r.gather(*fewer).has_value());
    ASSERT_TRUE(VideoMembership::validate_change(*fewer, r.w.app).has_value());
    VideoMembership::finish_validated_change(*fewer, r.w.app);
    EXPECT_TRUE(shown->stopped());
    EXPECT_FALSE(made->stopped());
    MembershipRun::dismantle(*fewer);
    EXPECT_EQ(r.panel().clips(), std::vector<std::shared_ptr<VideoClip>>{made});
}

// Two limits are met at different moments. The number of laps is known from the plan, so prepare
// refuses it; the number of clips is known only as the laps are visited, so gathering refuses
// that.
TEST(VideoMembership, TooManyLapsOrClipsFailTheWholeChangeBeforeAnythingIsApplied) {
    MembershipRun r;
    std::vector<LapHandle> filmed_laps;
    // The video is the same for all five, so the limit is shown to count clips per lap and not
    // distinct files.
    for (int i = 0; i < 5; ++i)
        filmed_laps.push_back(MembershipRun::lap(r.w.app, r.outing(true), 0));
    const LapHandle plain = MembershipRun::lap(r.w.app, r.outing(false), 0);
    const std::vector<LapHandle> four(filmed_laps.begin(), filmed_laps.begin() + 4);

    // Four clips over any number of laps pass, whatever laps without videos come with them.
    std::vector<LapHandle> passing = four;
    // Twelve copies of one lap bring the plan to 4 + 12 = 16 entries, the most that passes here.
    // Repeats add entries but no clips, so the clip total stays at four.
    passing.insert(passing.end(), 12, plain);
    auto fits = r.prepare(MembershipRun::planned(passing));
    ASSERT_TRUE(fits.has_value());
    EXPECT_TRUE(r.gather(*fits).has_value());
    EXPECT_EQ(fits->clip_total, 4u);
    MembershipRun::dismantle(*fits);

    // Five laps are well under the lap limit, so preparation succeeds and the refusal has to come
    // from a gathering step.
    auto fifth = r.prepare(MembershipRun::planned(filmed_laps));
    ASSERT_TRUE(fifth.has_value()) << "the clips are counted while gathering";
    const auto refused = r.gather(*fifth);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().code, ErrorCode::limit_exceeded);
    EXPECT_EQ(refused.error().message, video_membership_limit_message);
    // Copied before the change is taken apart, because dismantling empties it and the test needs
    // the clips afterwards to see that they were stopped.
    const auto made = fifth->created_clips;
    MembershipRun::dismantle(*fifth);
    for (const auto& clip : made)
        EXPECT_TRUE(clip->stopped()) << "an abandoned change shuts down the clips it made";
    EXPECT_TRUE(r.panel().membership().empty()) << "nothing was swapped in";

    std::vector<LapHandle> seventeen = four;
    // One copy more than the passing plan: 4 + 13 = 17 entries. They name just five different
    // laps, so the refusal shows that entries are counted and not distinct laps. As prepare itself
    // fails, there is nothing to dismantle.
    seventeen.insert(seventeen.end(), 13, plain);
    const auto too_many = r.prepare(MembershipRun::planned(seventeen));
    ASSERT_FALSE(too_many.has_value());
    EXPECT_EQ(too_many.error().code, ErrorCode::limit_exceeded);
}

// Lap alignment keeps at most four laps and four clips in step: four filmed laps pass, a fifth
// lap refuses the realignment whether or not it has a video.
TEST(VideoMembership, LapAlignmentCountsEveryHeldLapAndClip) {
    MembershipRun r;
    std::vector<LapHandle> laps;
    for (int i = 0; i < 4; ++i)
        laps.push_back(MembershipRun::lap(r.w.app, r.outing(true), 0));
    r.select(laps);
    ASSERT_EQ(clip_count(r.panel().membership()), 4u);
    namespace lp = application::records::lap_presentation;
    const lp::Patch shifted{.time_offset_seconds = 0.5};
    // Read once, after the four laps are selected, and handed to all the guard checks below, so
    // the checks differ only in the membership and in the patch.
    const std::uint64_t prepared = workspace_revision_now(r.w.app);
    EXPECT_TRUE(r.panel().within_clip_limit());
    EXPECT_TRUE(root::check_lap_alignment_guard(prepared, shifted, r.w.app));
    // Holding `held` in place of the four, lap alignment is refused.
    const auto refused_with = [&](ClipMembership held, const char* what) {
        // swap_membership exchanges its argument with what the panel holds: after this call the
        // panel has the trial membership and held has the four. The second swap below puts them
        // back, so the lambda leaves the panel as it found it. As held is taken by value, the
        // caller's map is not altered.
        r.w.app.update(r.panel_entity(), [&](VideoPanel& p, kui::Context<VideoPanel>& cx) {
            p.swap_membership(held, cx);
        });
        EXPECT_FALSE(r.panel().within_clip_limit()) << what;
        const auto refused = root::check_lap_alignment_guard(prepared, shifted, r.w.app);
        EXPECT_FALSE(refused) << what;
        // The error may be read only when there is one; without this condition a guard that
        // wrongly passed would be undefined behaviour instead of a plain test failure.
        if (!refused) {
            EXPECT_EQ(refused.error().code, ErrorCode::limit_exceeded) << what;
            EXPECT_EQ(refused.error().message,
                      "Lap alignment currently supports up to four loaded video clips.")
                << what;
        }
        // Run while the panel is still over the limit, to show that the limit applies to patches
        // that shift laps in time and does not block the rest of the presentation.
        EXPECT_TRUE(root::check_lap_alignment_guard(prepared, lp::Patch{.color_index = 2}, r.w.app))
            << "a colour change realigns nothing";
        r.w.app.update(r.panel_entity(), [&](VideoPanel& p, kui::Context<VideoPanel>& cx) {
            p.swap_membership(held, cx);
        });
    };
    // A copy of the map that shares the clips: the trial memberships below are built from it
    // without making the four clips again.
    const ClipMembership four = r.panel().membership();
    const auto plain = r.outing(false);

    ClipMembership five_laps = four;
    // The subscript alone is the insertion: it adds the lap with an empty clip list. That makes 4
    // + 1 = 5 laps with still four clips, so the lap count by itself must cause the refusal.
    five_laps[MembershipRun::lap(r.w.app, plain, 0).id()];
    refused_with(five_laps, "a fifth lap without videos");

    ClipMembership one_clip;
    one_clip[laps.front().id()] = four.at(laps.front().id());
    // One filmed lap, three laps of the plain outing and one lap of another outing make five laps
    // with a single clip, so a limit that looked only at clips would let this pass.
    for (std::size_t i = 0; i < 3; ++i)
        one_clip[MembershipRun::lap(r.w.app, plain, i).id()];
    one_clip[MembershipRun::lap(r.w.app, r.outing(false), 0).id()];
    ASSERT_EQ(one_clip.size(), 5u);
    refused_with(one_clip, "five laps with one clip in all");

    ClipMembership five_clips = four;
    const std::string name = four.at(laps.front().id()).front().first;
    const LapHandle fifth = MembershipRun::lap(r.w.app, r.outing(true), 0);
    auto extra = std::make_shared<VideoClip>(fifth, name, 1.0, r.w.app);
    // The clip goes under the first lap's id with a name of its own, although it was made for
    // another lap. The map keeps four laps and now holds 4 + 1 = 5 clips, which separates the clip
    // limit from the lap limit.
    five_clips[laps.front().id()].emplace_back(name + "-2", extra);
    ASSERT_EQ(five_clips.size(), 4u);
    refused_with(five_clips, "four laps with five clips");
    EXPECT_TRUE(r.panel().within_clip_limit()) << "the four are back";
    // The panel has its four clips back and no longer holds this one, so the test stops it itself.
    extra->stop();
}

// A clip that a change left out of the panel stays silent until it is dropped: its file opening
// late, or an answer to a look-up it made before, neither draws it nor asks its worker for a
// frame.
TEST(VideoMembership, AStoppedClipNeitherDrawsNorAsksForAFrame) {
    MembershipRun r;
    const LapHandle lap = MembershipRun::lap(r.w.app, r.outing(true), 1);
    const std::string name = lap_data(r.w.app, lap)->attached_names().at(0);
    const auto move_cursor = [&](double seconds) {
        r.w.app.update(r.w.app.global<CursorEntity>().entity,
                       [&](CursorState& c, CursorContext& cx) { set_value(c, cx, seconds, 0); });
    };
    move_cursor(10.0);
    // The counter and the callback that refers to it are declared before the clips, so they are
    // destroyed after them and a late call still finds them.
    int redraws = 0;
    const auto counted = [&] { ++redraws; };

    const auto late = std::make_shared<VideoClip>(lap, name, 1.0, r.w.app, std::nullopt, counted);
    // Stopped straight after it is made, before the app gets a turn, so the news that the file is
    // open reaches a clip that is already stopped.
    late->stop();
    r.run_for(10s, [&] { return late->is_open(); });
    // Stopping does not prevent the file from opening, and the test needs that it did: zero
    // redraws and zero frames asked would mean nothing for a file that never opened.
    ASSERT_TRUE(late->is_open());
    EXPECT_EQ(redraws, 0) << "opened after it stopped";
    EXPECT_EQ(VideoPanelProbe::frames_asked(*late), 0U);
    (void)late->close();

    const auto asked = std::make_shared<VideoClip>(lap, name, 1.0, r.w.app, std::nullopt, counted);
    // A picture alone is not enough. The clip must also wait for no further frame, or the count
    // read next could still grow for reasons that have nothing to do with stopping.
    r.run_for(10s, [&] { return asked->picture() && !VideoPanelProbe::waiting(*asked); });
    ASSERT_TRUE(asked->picture());
    const std::uint64_t before = VideoPanelProbe::frames_asked(*asked);
    // Showing the first picture may already have called the callback, so counting starts again
    // from zero before the cursor moves.
    redraws = 0;
    move_cursor(30.0);
    // Following the cursor starts the look-up for second 30 and the stop comes right behind it
    // without a settle, so the answer is still on its way when the clip stops.
    asked->follow_cursor();
    asked->stop();
    // The condition is never met, so the full second passes. To show that something does not
    // happen, the late answer must be given time to arrive.
    r.run_for(1s, [] { return false; });
    EXPECT_EQ(redraws, 0) << "answered after it stopped";
    EXPECT_EQ(VideoPanelProbe::frames_asked(*asked), before);
    (void)asked->close();
}

// Whatever moves the panel's controls, or pops it out, between the preparation and the commit
// fails the change; abandoning it shuts down the clips it made and none of the panel's.
TEST(VideoMembership, AControlChangeBetweenPreparationAndCommitFailsTheChange) {
    MembershipRun r;
    const auto filmed = r.outing(true);
    const LapHandle first = MembershipRun::lap(r.w.app, filmed, 0);
    const LapHandle second = MembershipRun::lap(r.w.app, filmed, 1);
    r.select({first});
    const std::shared_ptr<VideoClip> shown = r.panel().clips().front();
    // The controls cases read the current values, change one field and write the whole back, so
    // each differs from the panel's state in one respect, whatever earlier cases left behind.
    const std::vector<std::pair<const char*, std::function<void()>>> moves = {
        {"playing",
         [&] {
             PlaybackControls c = r.w.app.read(r.w.app.global<PlaybackControlsEntity>().entity);
             c.playing = true;
             set_playback_controls(r.w.app, c);
         }},
        {"speed",
         [&] {
             PlaybackControls c = r.w.app.read(r.w.app.global<PlaybackControlsEntity>().entity);
             c.speed = 2.0F;
             set_playback_controls(r.w.app, c);
         }},
        {"volume",
         [&] {
             PlaybackControls c = r.w.app.read(r.w.app.global<PlaybackControlsEntity>().entity);
             c.volume = 0.5F;
             set_playback_controls(r.w.app, c);
         }},
        {"mute",
         [&] {
             PlaybackControls c = r.w.app.read(r.w.app.global<PlaybackControlsEntity>().entity);
             // Toggled and not set, so it is a real change from either state.
             c.muted = !c.muted;
             set_playback_controls(r.w.app, c);
         }},
        {"pop-out",
         [&] {
             r.w.app.update(r.panel_entity(), [&](VideoPanel& p, kui::Context<VideoPanel>& cx) {
                 p.set_popout_window(r.w.handle, cx);
             });
         }},
    };
    for (const auto& [name, move] : moves) {
        SCOPED_TRACE(name);
        // The second lap has no clip in the panel yet, so this change has one to make, while the
        // first lap's clip is reused. The checks below thus cover both kinds: clips to shut down
        // and a clip to leave alone.
        auto change = r.prepare(MembershipRun::planned({first, second}));
        ASSERT_TRUE(change.has_value()) << change.error().message;
        // One step is taken before the move, so the panel changes in the middle of gathering and
        // the refusal has to come from a later step.
        ASSERT_TRUE(VideoMembership::commit_change(*change, r.w.app).has_value());
        move();
        auto stepped = r.gather(*change);
        ASSERT_FALSE(stepped.has_value());
        EXPECT_EQ(stepped.error().code, ErrorCode::conflict);
        EXPECT_EQ(stepped.error().message, video_membership_conflict_message);
        // The final check must refuse as well, not only the steps, since a move can also fall
        // between the last step and the swap.
        EXPECT_FALSE(VideoMembership::validate_change(*change, r.w.app).has_value());
        const auto made = change->created_clips;
        MembershipRun::dismantle(*change);
        for (const auto& clip : made)
            EXPECT_TRUE(clip->stopped());
        EXPECT_FALSE(shown->stopped()) << "the panel's own clip goes on";
        EXPECT_EQ(r.panel().clips(), std::vector<std::shared_ptr<VideoClip>>{shown});
        // Back to how the panel was, for the next case.
        PlaybackControls rest = r.w.app.read(r.w.app.global<PlaybackControlsEntity>().entity);
        // Playing and the pop-out are put back; the speed, volume and mute of earlier cases stay
        // as they were set. That does no harm, because the next case prepares its change after
        // this and is measured against the values it finds then.
        rest.playing = false;
        set_playback_controls(r.w.app, rest);
        r.w.app.update(r.panel_entity(), [&](VideoPanel& p, kui::Context<VideoPanel>& cx) {
            p.set_popout_window(std::nullopt, cx);
        });
        r.w.settle();
    }
}

// Any change of the selection while a change is prepared, however slight (no lap picked or
// dropped), moves what the panel plays and fails the change; the panel's own clips go on.
TEST(VideoMembership, ASelectionEventBetweenPreparationAndCommitFailsTheChange) {
    MembershipRun r;
    const auto filmed = r.outing(true);
    const LapHandle first = MembershipRun::lap(r.w.app, filmed, 0);
    const LapHandle second = MembershipRun::lap(r.w.app, filmed, 1);
    r.select({first, second});
    const auto shown = r.panel().clips();
    ASSERT_EQ(shown.size(), 2u);
    using Move = std::function<void(SelectedLaps&, SelectionContext&)>;
    // Picks the lap that is not the current one, so the move is a true change: with the first lap
    // highlighted it gives the second, and with the second or none it gives the first.
    const auto other = [&](const std::optional<LapHandle>& lap) {
        return lap && lap->same_lap(first) ? second : first;
    };
    const std::vector<std::pair<const char*, Move>> moves = {
        {"highlight",
         [&](SelectedLaps& s, SelectionContext& cx) {
             highlight_lap(s, cx, other(highlighted_lap(s)).id());
         }},
        {"lap colour",
         [&](SelectedLaps& s, SelectionContext& cx) {
             // One past the present colour, wrapped at the end of the palette: with ten colours, 3
             // becomes 4 and 9 becomes 0. A fixed index might already be the lap's colour and
             // change nothing.
             const std::uint64_t now = s.find(first.id())->color_index;
             ASSERT_TRUE(apply_presentation(s, cx, first.id(),
                                            {.color_index = (now + 1) % lap_color_count()}));
         }},
        {"outing colour",
         [&](SelectedLaps& s, SelectionContext& cx) {
             const std::uint64_t now = outing_color_index(s, filmed.id());
             set_outing_color(s, cx, filmed.id(), (now + 1) % lap_color_count());
         }},
        {"offset",
         [&](SelectedLaps& s, SelectionContext& cx) {
             ASSERT_TRUE(apply_presentation(s, cx, second.id(), {.time_offset_seconds = 0.5}));
         }},
        {"reference",
         [&](SelectedLaps& s, SelectionContext& cx) {
             ASSERT_TRUE(set_reference(s, cx, other(s.reference), {}));
         }},
        {"fullscreen",
         [&](SelectedLaps& s, SelectionContext& cx) { set_fullscreen_lap(s, cx, second); }},
    };
    for (const auto& [name, move] : moves) {
        SCOPED_TRACE(name);
        auto change = r.prepare(MembershipRun::planned({second}));
        ASSERT_TRUE(change.has_value()) << change.error().message;
        ASSERT_TRUE(VideoMembership::commit_change(*change, r.w.app).has_value());
        r.w.app.update(r.w.app.global<SelectedLapsEntity>().entity, move);
        r.w.settle();
        // Guards the meaning of the case: had the move altered which laps are selected, the
        // conflict could be put down to that and not to the slight change under test.
        ASSERT_EQ(r.w.selection().entries.size(), 2u) << "no lap picked or dropped";
        auto stepped = r.gather(*change);
        ASSERT_FALSE(stepped.has_value());
        EXPECT_EQ(stepped.error().code, ErrorCode::conflict);
        EXPECT_EQ(stepped.error().message, video_membership_conflict_message);
        EXPECT_FALSE(VideoMembership::validate_change(*change, r.w.app).has_value());
        MembershipRun::dismantle(*change);
        EXPECT_EQ(clip_count(r.panel().membership()), 2u) << "the panel keeps both laps' clips";
        for (const auto& clip : shown)
            EXPECT_FALSE(clip->stopped());
    }
}

// A track change carries the selection onto new lap entities: the clips of the carried laps are
// gathered with the change and swapped in just before the selection changes, and a panel whose
// controls or selection moved while the change waited refuses the whole change.
TEST(VideoMembership, ATrackChangeGathersTheClipsOfItsCarriedLapsWithItsOtherSteps) {
    MembershipRun r;
    // Declared after the run and before the publication, so the publication is destroyed first,
    // while the service thread it was given still exists.
    testing::ServiceThread service;
    r.w.app.set_global(AnalysisLink{service.io.get_executor(), service.analysis});
    const testing::PanelPublication publication(r.w.app, service);
    const auto filmed = r.outing(true);
    const LapHandle first = MembershipRun::lap(r.w.app, filmed, 0);
    r.select({first});
    ASSERT_EQ(r.panel().clips().size(), 1u);
    const std::shared_ptr<VideoClip> shown = r.panel().clips().front();

    // Collects the two ways a track change can report: commit is set when it is ready and waiting,
    // result when it has ended. The callbacks refer to it, so it has to outlive the change.
    struct Held {
        std::function<void()> commit;
        std::optional<std::expected<void, application::ApplicationError>> result;
    };
    // Runs a change of the track until it waits for its commit.
    const auto hold = [&r](Held& held) {
        WorkerTrackChange options;
        // Storing the function instead of calling it is what holds the change open. The test can
        // then move the panel's state and call commit when it chooses.
        options.on_ready = [&held](std::function<void()> commit) { held.commit = commit; };
        change_track_with_worker(
            r.w.app,
            {.track = CurrentTrack{.track = telemetry::testing::make_circuit_track({}),
                                   .source_path = std::nullopt}},
            options, [&held](auto result) { held.result = result; });
        // Stops on a result too, so a change that fails before it is ready ends the wait at once
        // and its message can be shown, where waiting for commit alone would use up the 30
        // seconds.
        r.run_for(30s, [&] { return held.commit != nullptr || held.result.has_value(); });
    };

    // The outing's colour is not among what the change carries: only the panel sees it move.
    const std::vector<std::pair<const char*, std::function<void()>>> moves = {
        {"speed",
         [&] {
             PlaybackControls c = r.w.app.read(r.w.app.global<PlaybackControlsEntity>().entity);
             c.speed = 2.0F;
             set_playback_controls(r.w.app, c);
         }},
        {"outing colour",
         [&] {
             r.w.app.update(r.w.app.global<SelectedLapsEntity>().entity,
                            [&](SelectedLaps& s, SelectionContext& cx) {
                                const std::uint64_t now = outing_color_index(s, filmed.id());
                                set_outing_color(s, cx, filmed.id(), (now + 1) % lap_color_count());
                            });
         }},
    };
    for (const auto& [name, move] : moves) {
        SCOPED_TRACE(name);
        Held moved;
        hold(moved);
        ASSERT_TRUE(moved.commit) << (moved.result ? moved.result->error().message : "never ready");
        // The change is fully gathered at this point, yet the panel must still show the old clip:
        // nothing of it may be visible before the commit.
        EXPECT_EQ(r.panel().clips(), std::vector<std::shared_ptr<VideoClip>>{shown});
        move();
        moved.commit();
        r.w.settle();
        ASSERT_TRUE(moved.result.has_value());
        ASSERT_FALSE(moved.result->has_value());
        // The message is the panel's own, which shows that the panel refused and took the whole
        // track change down with it, laps and selection included.
        EXPECT_EQ(moved.result->error().message, video_membership_conflict_message);
        EXPECT_EQ(r.w.app.read(filmed).laps.at(0).id(), first.id()) << "the laps stay as they were";
        EXPECT_EQ(r.w.selection().entries.at(0).lap.id(), first.id());
        EXPECT_EQ(r.panel().clips(), std::vector<std::shared_ptr<VideoClip>>{shown});
        EXPECT_FALSE(shown->stopped());
    }

    Held applied;
    // The new speed and colour from the loop are left in place. This change is prepared after them
    // and nothing moves while it waits, so it goes through.
    hold(applied);
    ASSERT_TRUE(applied.commit);
    applied.commit();
    r.w.settle();
    ASSERT_TRUE(applied.result.has_value());
    ASSERT_TRUE(applied.result->has_value()) << applied.result->error().message;
    const LapHandle carried = r.w.selection().entries.at(0).lap;
    // The new track gives the outing new lap entities, so the carried lap has a new id, and the
    // clip made for the old one cannot be used for it.
    EXPECT_NE(carried.id(), first.id());
    ASSERT_EQ(r.panel().clips().size(), 1u);
    const std::shared_ptr<VideoClip> made = r.panel().clips().front();
    EXPECT_NE(made, shown);
    EXPECT_TRUE(r.panel().membership().contains(carried.id()));
    EXPECT_FALSE(made->playback_link()) << "its link was let go at the swap";
    EXPECT_TRUE(shown->stopped()) << "the clip of the lap left behind";
    r.run_for(5s, [&] { return made->picture() != nullptr; });
    EXPECT_NE(made->picture(), nullptr);
}

// A track change the panel cannot follow fails as a whole: over four clips among the carried
// laps, or with the panel in its own window. The selection and the panel's clips stay.
TEST(VideoMembership, ATrackChangeThePanelCannotFollowFailsBeforeAnythingChanges) {
    MembershipRun r;
    testing::ServiceThread service;
    r.w.app.set_global(AnalysisLink{service.io.get_executor(), service.analysis});
    const testing::PanelPublication publication(r.w.app, service);
    std::vector<LapHandle> filmed;
    for (int i = 0; i < 5; ++i)
        filmed.push_back(MembershipRun::lap(r.w.app, r.outing(true), 0));
    // No on_ready is given, so the change commits by itself once it is ready. The result is empty
    // if 30 seconds pass without an answer, which is why callers check it in two stages: that
    // there is one, and then what it says.
    const auto change = [&r] {
        std::optional<std::expected<void, application::ApplicationError>> result;
        change_track_with_worker(
            r.w.app,
            {.track = CurrentTrack{.track = telemetry::testing::make_circuit_track({}),
                                   .source_path = std::nullopt}},
            WorkerTrackChange{}, [&result](auto done) { result = done; });
        r.run_for(30s, [&] { return result.has_value(); });
        return result;
    };

    r.select(filmed);
    ASSERT_EQ(r.w.selection().entries.size(), 5u);
    ASSERT_EQ(r.panel().clips().size(), 5u) << "selected outside a staged change, all show";
    const auto shown = r.panel().clips();
    // Ordinary selection let five clips in, but a staged change allows four, so carrying these
    // same laps over to the new track must be refused.
    const auto over = change();
    ASSERT_TRUE(over.has_value());
    ASSERT_FALSE(over->has_value());
    EXPECT_EQ(over->error().code, ErrorCode::limit_exceeded);
    EXPECT_EQ(over->error().message, video_membership_limit_message);
    EXPECT_EQ(r.w.selection().entries.at(0).lap.id(), filmed.front().id());
    EXPECT_EQ(r.panel().clips(), shown);

    // Dropping one lap leaves four clips, which is within the limit, so the pop-out is the one
    // remaining reason for the next refusal and the error code can tell the two apart.
    r.w.app.update(r.w.app.global<SelectedLapsEntity>().entity,
                   [&](SelectedLaps& s, SelectionContext& cx) {
                       deselect_lap(s, cx, filmed.back().id(), {});
                   });
    r.w.settle();
    r.w.app.update(r.panel_entity(), [&](VideoPanel& p, kui::Context<VideoPanel>& cx) {
        p.set_popout_window(r.w.handle, cx);
    });
    const auto popped = change();
    ASSERT_TRUE(popped.has_value());
    ASSERT_FALSE(popped->has_value());
    EXPECT_EQ(popped->error().code, ErrorCode::conflict);
    EXPECT_EQ(popped->error().message, video_membership_conflict_message);
    EXPECT_EQ(r.w.selection().entries.at(0).lap.id(), filmed.front().id());
    // The panel is put back into its place before the run is torn down, so closing starts from the
    // same state as in the other tests.
    r.w.app.update(r.panel_entity(), [&](VideoPanel& p, kui::Context<VideoPanel>& cx) {
        p.set_popout_window(std::nullopt, cx);
    });
}

}  // namespace
}  // namespace kelvanor::desk
