/*
 * Checks how recorded video positions turn into an export plan: a list of source stretches to play
 * one after another, and for each sample its time in the joined result. The table test feeds
 * positions through a fixture file and compares whole plans. The later tests go through a lap
 * instead, once to plan it and once to clip it with new sample times. Positions and joined times
 * are in microseconds, while segment bounds are in seconds.
 */
#include "kelvanor-desk/video/video_export_plan.hpp"

#include <gtest/gtest.h>

#include "video/video_lap_fixture.hpp"

namespace kelvanor::desk {

// Two plans are alike when their segments play the same stretches of the same sources and every
// sample gets the same joined time.
bool operator==(const VideoExportPlan& a, const VideoExportPlan& b) {
    // Times are compared exactly, and a sample without a time equals only another without one. The
    // operator stands outside the unnamed namespace so that EXPECT_EQ can find it through its
    // arguments' namespace.
    if (a.segments.size() != b.segments.size() || a.sample_times != b.sample_times)
        return false;
    for (std::size_t i = 0; i < a.segments.size(); ++i) {
        const media::VideoSegment& x = a.segments[i];
        const media::VideoSegment& y = b.segments[i];
        if (x.source != y.source || x.start != y.start || x.end != y.end)
            return false;
    }
    return true;
}

namespace {

using telemetry::VideoPosition;
using telemetry::VideoPositions;
using testing::video_file;

// The time is in microseconds within the clip, so 40'000 stands for 0.04 s.
VideoPosition in_clip(std::uint64_t clip, double us) {
    return {clip, us};
}

// Dereferences the plan unchecked, so it suits only positions that yield one; a file with no
// recorded positions is tested separately. The sample count is taken from the positions so that
// the two agree.
VideoExportPlan plan_of(std::vector<std::string> clips, VideoPositions positions) {
    const std::size_t n = positions.size();
    return *plan_video_segments_from_positions(*video_file(std::move(clips), positions, n));
}

// Bounds are in seconds, unlike the microseconds of in_clip.
media::VideoSegment segment(std::string source, double start, double end) {
    return {std::move(source), start, end};
}

TEST(VideoExportPlanTest, RunsOfOneClipBecomeSegmentsAndSamplesGetTheirJoinedTimes) {
    struct Case {
        const char* name;
        VideoPositions positions;
        VideoExportPlan expected;
    };
    const std::vector<std::string> clips{"a.mp4", "b.mp4"};
    // In the first case the step from 80'000 to 2'000'000 is 1.92 s, so a second segment starts at
    // 2.0 s. The joined video skips that gap: the first segment lasts 0.08 s, so the sample at
    // 2'000'000 also gets 80'000, and the one 40'000 later gets 120'000. A change of clip closes a
    // segment in the same way even when the time runs on, which is why two samples there share
    // 40'000.
    const Case cases[] = {
        {"a jump of over a second starts a new segment",
         {in_clip(0, 0), in_clip(0, 40'000), in_clip(0, 80'000), in_clip(0, 2'000'000),
          in_clip(0, 2'040'000)},
         {{segment("a.mp4", 0, 0.08), segment("a.mp4", 2.0, 2.04)},
          {0.0, 40'000.0, 80'000.0, 80'000.0, 120'000.0}}},
        {"a switch of clip at a continuous time",
         {in_clip(0, 0), in_clip(0, 40'000), in_clip(1, 80'000), in_clip(1, 120'000)},
         {{segment("a.mp4", 0, 0.04), segment("b.mp4", 0.08, 0.12)},
          {0.0, 40'000.0, 40'000.0, 80'000.0}}},
        {"a sample without video does not split the run",
         {in_clip(0, 0), std::nullopt, in_clip(0, 80'000)},
         {{segment("a.mp4", 0, 0.08)}, {0.0, std::nullopt, 80'000.0}}},
        {"a position without its clip plays the empty source",
         {VideoPosition{std::nullopt, 500'000.0}, VideoPosition{std::nullopt, 600'000.0}},
         {{segment("", 0.5, 0.6)}, {0.0, 100'000.0}}},
        {"a clip index past the attached files plays the empty source",
         {in_clip(7, 0), in_clip(7, 40'000)},
         {{segment("", 0, 0.04)}, {0.0, 40'000.0}}},
    };
    for (const Case& c : cases) {
        const VideoExportPlan plan = plan_of(clips, c.positions);
        EXPECT_EQ(plan, c.expected) << c.name;
    }
}

TEST(VideoExportPlanTest, AFileWithoutRecordedPositionsHasNoPlan) {
    EXPECT_FALSE(plan_video_segments_from_positions(*video_file({"a.mp4"}, std::nullopt, 10)));
}

TEST(VideoExportPlanTest, ALapIsPlannedFromItsOwnSamples) {
    // Eleven samples 0.1 s apart with an offset of 30 s give positions from 30.0 to 31.0 s in clip
    // 0, one unbroken run. Joined times start again from zero, so sample 10 lands at 1'000'000.
    const auto lap = testing::video_lap({"a.mp4"}, testing::clip_video(11, 0, 10, 30.0), 11);
    const VideoExportPlan plan = plan_video_segments(*lap);
    ASSERT_EQ(plan.segments.size(), 1u);
    EXPECT_EQ(plan.segments[0].source, "a.mp4");
    // Compared with a tolerance because the fixture computes positions by multiplying 0.1, which
    // has no exact binary form.
    EXPECT_NEAR(plan.segments[0].start, 30.0, 1e-9);
    EXPECT_NEAR(plan.segments[0].end, 31.0, 1e-9);
    ASSERT_EQ(plan.sample_times.size(), 11u);
    for (std::size_t i = 0; i < 11; ++i)
        EXPECT_NEAR(*plan.sample_times[i], 100'000.0 * double(i), 1e-3) << i;
}

TEST(VideoExportPlanTest, TheClippedLapCarriesEachSamplesTimeInTheJoinedVideo) {
    const auto lap = testing::video_lap({"a.mp4"}, testing::clip_video(3, 0, 2, 30.0), 3);
    // One time per lap sample. The fixture's own positions near 30 s must give way to these, and
    // the middle sample must end up without video.
    auto clipped = clip_with_video_positions(*lap, "lap", {12.5, std::nullopt, 200'000.0});
    ASSERT_TRUE(clipped) << clipped.error();
    const std::optional<VideoPositions> positions = (*clipped)->video_positions();
    ASSERT_TRUE(positions);
    // The given times refer to the joined video, not to an attached clip, so no names remain and
    // the expected positions carry no clip index.
    EXPECT_TRUE((*clipped)->attached_names().empty());
    std::vector<std::optional<VideoPosition>> expected{
        VideoPosition{std::nullopt, 12.5}, std::nullopt, VideoPosition{std::nullopt, 200'000.0}};
    // The clip may add samples at both ends; the lap's own samples carry the given times.
    ASSERT_GE(positions->size(), expected.size());
    bool found = false;
    // Slides a window over the positions: with five positions and three expected, offsets 0, 1 and
    // 2 are tried. Adding to the offset, rather than subtracting sizes, keeps the unsigned bound
    // from wrapping.
    for (std::size_t offset = 0; offset + expected.size() <= positions->size(); ++offset)
        found = found || std::equal(expected.begin(), expected.end(), positions->begin() + offset);
    EXPECT_TRUE(found);
}

}  // namespace
}  // namespace kelvanor::desk
