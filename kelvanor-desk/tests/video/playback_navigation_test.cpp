#include "kelvanor-desk/video/playback_navigation.hpp"

#include <gtest/gtest.h>

#include <set>

#include "telemetry-lib/laps/offset_lap.hpp"
#include "video/video_lap_fixture.hpp"

namespace kelvanor::desk {
namespace {

using namespace std::chrono_literals;
using telemetry::LapAxis;
using testing::clip_video;
using testing::video_lap;

constexpr std::size_t samples = 101;  // 10 s, 100 m

struct Navigating {
    std::atomic<std::uint64_t> generation{1};
    std::atomic<bool> stop{false};
    PlaybackNavigator navigator;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();

    NavigationRequest request(const telemetry::LapHandle& lap, double position, NavigationMode mode,
                              std::chrono::milliseconds at = 0ms) {
        NavigationRequest r;
        r.view = lap;
        r.tick_time = start + at;
        r.position = position;
        r.generation = 1;
        r.anchor_key = 42;
        r.lap_start = 100.0;
        r.speed = 2.0;
        r.mode = mode;
        return r;
    }
    NavigationReply handle(const NavigationRequest& r) {
        return navigator.handle(r, generation, stop);
    }
};

TEST(PlaybackNavigationTest, PlayAnchorsAtTheCursorThenFollowsTheClockAtItsSpeed) {
    const auto lap = video_lap({"a.mp4"}, clip_video(samples, 0, samples - 1, 20.0), samples);
    Navigating n;
    const NavigationReply first = n.handle(n.request(lap, 101.0, NavigationMode::play));
    EXPECT_TRUE(first.anchored);
    EXPECT_EQ(first.axis, std::nullopt);  // the cursor stays
    EXPECT_EQ(first.position, 101.0);
    ASSERT_TRUE(first.video);
    EXPECT_EQ(first.video->path, "a.mp4");
    EXPECT_NEAR(static_cast<double>(first.video->position_us), 21'000'000.0, 1.0);

    const NavigationReply second = n.handle(n.request(lap, 101.0, NavigationMode::play, 500ms));
    EXPECT_FALSE(second.anchored);
    EXPECT_EQ(second.axis, LapAxis::Time);
    EXPECT_NEAR(second.position, 102.0, 1e-9);  // 0.5 s at twice the speed
    ASSERT_TRUE(second.video);
    EXPECT_NEAR(static_cast<double>(second.video->position_us), 22'000'000.0, 1.0);

    const NavigationReply third =
        n.handle(n.request(lap, second.position, NavigationMode::play, 750ms));
    EXPECT_NEAR(third.position, 102.5, 1e-9);
}

TEST(PlaybackNavigationTest, ACursorMovedByHandOrAnotherKeyRestartsTheClockWhereItIs) {
    const auto lap = video_lap({"a.mp4"}, clip_video(samples, 0, samples - 1), samples);
    Navigating n;
    n.handle(n.request(lap, 101.0, NavigationMode::play));
    const NavigationReply moved = n.handle(n.request(lap, 105.0, NavigationMode::play, 500ms));
    EXPECT_TRUE(moved.anchored);
    EXPECT_EQ(moved.position, 105.0);
    EXPECT_EQ(moved.axis, std::nullopt);

    NavigationRequest other_key = n.request(lap, 105.0, NavigationMode::play, 900ms);
    other_key.anchor_key = 43;
    EXPECT_TRUE(n.handle(other_key).anchored);

    NavigationRequest reset = n.request(lap, 105.0, NavigationMode::play, 950ms);
    reset.anchor_key = 43;
    reset.reset = true;
    EXPECT_TRUE(n.handle(reset).anchored);
}

TEST(PlaybackNavigationTest, PlayingPastTheLapsEndIsExhausted) {
    const auto lap = video_lap({"a.mp4"}, clip_video(samples, 0, samples - 1), samples);
    Navigating n;
    n.handle(n.request(lap, 109.0, NavigationMode::play));
    const NavigationReply past = n.handle(n.request(lap, 109.0, NavigationMode::play, 1000ms));
    EXPECT_TRUE(past.exhausted);
    EXPECT_EQ(past.axis, std::nullopt);
    // and the clock is forgotten: the next tick anchors again
    EXPECT_TRUE(n.handle(n.request(lap, 109.0, NavigationMode::play, 1100ms)).anchored);
}

TEST(PlaybackNavigationTest, PlayFromBeforeTheLapsFirstValueStartsAtTheLapsStart) {
    // A lap from 1 s of its file, moved by 0.5 s: its values on the time axis begin at 0.5 s,
    // so a cursor at its start lies before them.
    auto inner = std::make_shared<telemetry::Lap>();
    inner->file = testing::video_file({"a.mp4"}, clip_video(samples, 0, samples - 1), samples);
    inner->attached_name_list = {"a.mp4"};
    inner->start = 10;
    inner->end = static_cast<double>(samples - 1);
    inner->kind = telemetry::LapType::regular(1);
    const telemetry::LapHandle moved{
        telemetry::LapHandleKind::OffsetLap,
        std::make_shared<telemetry::OffsetLap>(
            telemetry::LapHandle{telemetry::LapHandleKind::Lap, inner}, 0.5, LapAxis::Time)};
    Navigating n;
    const NavigationReply first = n.handle(n.request(moved, 100.0, NavigationMode::play));
    EXPECT_FALSE(first.exhausted);
    EXPECT_TRUE(first.anchored);
    ASSERT_TRUE(first.video);
    EXPECT_NEAR(static_cast<double>(first.video->position_us), 1'000'000.0, 1.0);

    const NavigationReply second = n.handle(n.request(moved, 100.0, NavigationMode::play, 500ms));
    EXPECT_FALSE(second.exhausted);
    EXPECT_NEAR(second.position, 101.5, 1e-9);  // from the lap's 0.5 s, 0.5 s at twice the speed

    // Past the lap's end there is still nothing to play.
    EXPECT_TRUE(n.handle(n.request(moved, 111.0, NavigationMode::play, 600ms)).exhausted);
}

TEST(PlaybackNavigationTest, FrameStepsMoveToTheNeighbouringVideoFrameOrByTheFixedStep) {
    const auto with_video = video_lap({"a.mp4"}, clip_video(samples, 0, samples - 1), samples);
    const auto without = video_lap({}, std::nullopt, samples);
    struct Case {
        const char* name;
        telemetry::LapHandle lap;
        LapAxis axis;
        double lap_start;
        double position;
        NavigationMode mode;
        double expected;
    };
    const Case cases[] = {
        {"forward to the next frame", with_video, LapAxis::Time, 100.0, 102.0,
         NavigationMode::step_forward, 102.1},
        {"back to the previous frame", with_video, LapAxis::Time, 100.0, 102.0,
         NavigationMode::step_back, 101.9},
        {"forward on the distance axis", with_video, LapAxis::Distance, 1000.0, 1020.0,
         NavigationMode::step_forward, 1021.0},
        {"forward without video: 0.2 s", without, LapAxis::Time, 100.0, 102.0,
         NavigationMode::step_forward, 102.2},
        {"back without video: 0.2 s", without, LapAxis::Time, 100.0, 102.0,
         NavigationMode::step_back, 101.8},
        {"forward without video on a distance axis: 3 m", without, LapAxis::Distance, 1000.0,
         1020.0, NavigationMode::step_forward, 1023.0},
        {"forward from the last frame: the fixed step", with_video, LapAxis::Time, 100.0, 110.0,
         NavigationMode::step_forward, 110.2},
    };
    for (const Case& c : cases) {
        Navigating n;
        NavigationRequest r = n.request(c.lap, c.position, c.mode);
        r.axis = c.axis;
        r.lap_start = c.lap_start;
        const NavigationReply reply = n.handle(r);
        EXPECT_EQ(reply.axis, c.axis) << c.name;
        EXPECT_NEAR(reply.position, c.expected, 1e-9) << c.name;
        EXPECT_FALSE(reply.video) << c.name;
    }
}

// A neighbouring frame whose sample has no position on the cursor's axis is passed over: the step
// lands on the next frame that has one, however many such frames come first. Here the recording
// breaks off twice, and the samples between the breaks have no distance.
TEST(PlaybackNavigationTest, AStepPassesOverFramesWithoutAPositionOnTheAxis) {
    const struct {
        const char* name;
        std::set<std::uint64_t> breaks;
        std::vector<std::size_t> without_distance;
        double position;
        NavigationMode mode;
        double expected;
    } cases[] = {
        {"forward past one frame", {21, 22}, {21}, 1020.0, NavigationMode::step_forward, 1022.0},
        {"forward past three frames",
         {21, 24},
         {21, 22, 23},
         1020.0,
         NavigationMode::step_forward,
         1024.0},
        {"back past one frame", {21, 22}, {21}, 1022.0, NavigationMode::step_back, 1020.0},
    };
    for (const auto& c : cases) {
        const auto lap =
            video_lap({"a.mp4"}, clip_video(samples, 0, samples - 1), samples, c.without_distance);
        static_cast<const telemetry::Lap&>(*lap.view).file->set_discontinuities(c.breaks);
        Navigating n;
        NavigationRequest r = n.request(lap, c.position, c.mode);
        r.axis = LapAxis::Distance;
        r.lap_start = 1000.0;
        const NavigationReply reply = n.handle(r);
        EXPECT_EQ(reply.axis, LapAxis::Distance) << c.name;
        EXPECT_NEAR(reply.position, c.expected, 1e-9) << c.name;
    }
}

TEST(PlaybackNavigationTest, AnOutdatedRequestMovesNothingAndForgetsTheClock) {
    const auto lap = video_lap({"a.mp4"}, clip_video(samples, 0, samples - 1), samples);
    Navigating n;
    n.handle(n.request(lap, 101.0, NavigationMode::play));
    n.generation = 2;
    const NavigationReply outdated = n.handle(n.request(lap, 101.0, NavigationMode::play, 500ms));
    EXPECT_EQ(outdated, (NavigationReply{std::nullopt, 0.0, std::nullopt, false, false, 1}));
    NavigationRequest current = n.request(lap, 101.0, NavigationMode::play, 600ms);
    current.generation = 2;
    EXPECT_TRUE(n.handle(current).anchored);
}

TEST(PlaybackNavigationTest, TheThreadRepliesToEachRequestAndStopsWithItsFlag) {
    auto generation = std::make_shared<std::atomic<std::uint64_t>>(1);
    SpawnedNavigation spawned = spawn_playback_navigation(generation);
    ASSERT_TRUE(spawned.navigation) << spawned.error;
    const auto lap = video_lap({"a.mp4"}, clip_video(samples, 0, samples - 1), samples);
    Navigating n;
    ASSERT_TRUE(spawned.navigation->send(n.request(lap, 102.0, NavigationMode::step_forward)));
    const std::optional<NavigationReply> reply = spawned.navigation->replies.receive();
    ASSERT_TRUE(reply);
    EXPECT_NEAR(reply->position, 102.1, 1e-9);

    spawned.navigation->stop->store(true);
    ASSERT_TRUE(spawned.navigation->send(n.request(lap, 102.0, NavigationMode::step_forward)));
    EXPECT_EQ(spawned.navigation->replies.receive(), std::nullopt);  // ended without a reply
}

}  // namespace
}  // namespace kelvanor::desk
