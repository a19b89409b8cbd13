/*
 * Tests the lookup that turns a lap cursor into a time within one video clip, first as a plain
 * function and then behind its thread. The fixtures give lap samples a file index and a clip time,
 * and a request carries the lap, a position on the time or distance axis and a generation. A reply
 * tells whether video was found, the clip time in microseconds, whether it lies at the cursor
 * itself, and the request's generation. The last two tests send requests to the spawned thread and
 * read its replies until the channel reports its end.
 */
#include "kelvanor-desk/video/video_timeline.hpp"

#include <gtest/gtest.h>

#include "video/video_lap_fixture.hpp"

namespace kelvanor::desk {
namespace {

using telemetry::LapAxis;
using testing::clip_video;
using testing::video_lap;

constexpr std::size_t samples = 200;  // 19.9 s at 10 m/s

// Clip "b.mp4" (index 1) for the first samples, then clip "a.mp4" (index 0) from sample `from`.
telemetry::LapHandle other_clip_until(std::size_t from) {
    // `from` must be at least 1: the subtraction is unsigned and would wrap at 0.
    telemetry::VideoPositions positions = clip_video(samples, 0, from - 1, 100.0, 1);
    // The 5.0 is the clip time at sample 0, not at `from`: with from = 10 the clip is first seen
    // at 5.0 + 10 * 0.1 = 6.0 s.
    const telemetry::VideoPositions ours = clip_video(samples, from, samples - 1, 5.0, 0);
    for (std::size_t i = from; i < samples; ++i)
        positions[i] = ours[i];
    return video_lap({"a.mp4", "b.mp4"}, positions, samples);
}

// `exact_sample` counts samples, while `lap_position` is in seconds or metres, depending on
// `axis`.
struct LookUpCase {
    const char* name;
    telemetry::LapHandle lap;
    std::optional<double> exact_sample;
    double lap_position;
    LapAxis axis;
    TimelineReply expected;
};

TEST(VideoTimelineTest, FindsTheClipTimeAtTheCursorOrTheFirstSampleWithVideoAfterIt) {
    // Clip time is 10 s plus lap time here: 0.5 s gives 10.5 s, sample 30 gives 13 s, and 20 m at
    // 10 m/s gives 12 s.
    const auto everywhere =
        video_lap({"a.mp4"}, clip_video(samples, 0, samples - 1, 10.0), samples);
    const LookUpCase cases[] = {
        {"the cursor's own time",
         everywhere,
         std::nullopt,
         0.5,
         LapAxis::Time,
         {true, 10'500'000, true, 7}},
        {"the cursor's exact sample wins over its position",
         everywhere,
         30.0,
         0.5,
         LapAxis::Time,
         {true, 13'000'000, true, 7}},
        {"on the distance axis",
         everywhere,
         std::nullopt,
         20.0,
         LapAxis::Distance,
         {true, 12'000'000, true, 7}},
        {"video of this clip 1 s later",
         other_clip_until(10),
         std::nullopt,
         0.0,
         LapAxis::Time,
         {true, 6'000'000, false, 7}},
        {"video of this clip 6 s later: past the 2 s window",
         other_clip_until(60),
         std::nullopt,
         0.0,
         LapAxis::Time,
         {false, 0, false, 7}},
        {"video of this clip 60 m later: past the 50 m window",
         other_clip_until(60),
         std::nullopt,
         0.0,
         LapAxis::Distance,
         {false, 0, false, 7}},
        {"video 40 m later is within the window",
         other_clip_until(40),
         std::nullopt,
         0.0,
         LapAxis::Distance,
         {true, 9'000'000, false, 7}},
        {"every sample in another clip",
         video_lap({"a.mp4", "b.mp4"}, clip_video(samples, 0, samples - 1, 0.0, 1), samples),
         std::nullopt,
         0.0,
         LapAxis::Time,
         {false, 0, false, 7}},
        {"a clip index past the attached files",
         video_lap({"a.mp4"}, clip_video(samples, 0, samples - 1, 0.0, 3), samples),
         std::nullopt,
         0.0,
         LapAxis::Time,
         {false, 0, false, 7}},
        {"a lap without video",
         video_lap({"a.mp4"}, std::nullopt, samples),
         std::nullopt,
         0.0,
         LapAxis::Time,
         {false, 0, false, 7}},
    };
    // Equal to the generation in each request below, so no case is turned away as outdated.
    const std::atomic<std::uint64_t> generation{7};
    const VideoCancelFlag cancel = make_video_cancel_flag();
    for (const LookUpCase& c : cases) {
        const TimelineRequest request{c.exact_sample, c.lap, c.lap_position, c.axis, 7};
        EXPECT_EQ(look_up_clip_time("a.mp4", request, generation, cancel), c.expected) << c.name;
    }
}

// The empty reply still carries the request's own generation, 3, and not the newer 4, so a
// receiver can tell which request it answers.
TEST(VideoTimelineTest, AnOutdatedOrCancelledRequestIsNotLookedUp) {
    const auto lap = video_lap({"a.mp4"}, clip_video(samples, 0, samples - 1), samples);
    const TimelineRequest request{std::nullopt, lap, 1.0, LapAxis::Time, 3};
    const std::atomic<std::uint64_t> newer{4};
    EXPECT_EQ(look_up_clip_time("a.mp4", request, newer, make_video_cancel_flag()),
              (TimelineReply{false, 0, false, 3}));
    // With matching generations, the cancel flag alone is the reason for finding nothing.
    const std::atomic<std::uint64_t> same{3};
    const VideoCancelFlag cancel = make_video_cancel_flag();
    cancel->store(true);
    EXPECT_FALSE(look_up_clip_time("a.mp4", request, same, cancel).found);
}

TEST(VideoTimelineTest, TheThreadAnswersEachRequestAndEndsWithItsHandle) {
    auto [replies, received] = TimelineReplies::make(1);
    // The sender is moved in and not kept here, which lets the last receive() report the end once
    // the thread is gone.
    SpawnedTimeline spawned =
        spawn_video_timeline("a.mp4", std::move(replies), make_video_cancel_flag());
    ASSERT_TRUE(spawned.timeline) << spawned.error;
    const auto lap = video_lap({"a.mp4"}, clip_video(samples, 0, samples - 1), samples);
    // Set before the send, because the thread compares it with the request's generation: request 2
    // is looked up, request 1 gets the empty reply.
    spawned.timeline->set_generation(2);
    ASSERT_TRUE(spawned.timeline->send({std::nullopt, lap, 1.5, LapAxis::Time, 2}));
    EXPECT_EQ(received.receive(), (TimelineReply{true, 1'500'000, true, 2}));
    ASSERT_TRUE(spawned.timeline->send({std::nullopt, lap, 1.5, LapAxis::Time, 1}));
    EXPECT_EQ(received.receive(), (TimelineReply{false, 0, false, 1}));
    spawned.timeline.reset();
    EXPECT_EQ(received.receive(), std::nullopt);  // the thread ended and let go of its sender
}

// A direct lookup answers a cancelled request with an empty reply, but the thread sends nothing
// and ends, even though its handle is still held here.
TEST(VideoTimelineTest, ACancelledClipGetsNoReplyAndItsThreadEnds) {
    auto [replies, received] = TimelineReplies::make(1);
    const VideoCancelFlag cancel = make_video_cancel_flag();
    SpawnedTimeline spawned = spawn_video_timeline("a.mp4", std::move(replies), cancel);
    ASSERT_TRUE(spawned.timeline) << spawned.error;
    // Cancelled before the send, so the thread has no chance to answer first.
    cancel->store(true);
    const auto lap = video_lap({"a.mp4"}, clip_video(samples, 0, samples - 1), samples);
    ASSERT_TRUE(spawned.timeline->send({std::nullopt, lap, 1.5, LapAxis::Time, 0}));
    EXPECT_EQ(received.receive(), std::nullopt);
}

}  // namespace
}  // namespace kelvanor::desk
