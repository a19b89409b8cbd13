/*
 * Checks the fallback that treats a whole file as one lap, and when a file offers a lap detector
 * instead.
 */
#include <gtest/gtest.h>

#include "small_files.hpp"
#include "telemetry-lib/telemetry_files/whole_file_laps.hpp"

namespace kelvanor::telemetry {
namespace {

using namespace testing;

TEST(WholeFileLaps, FileWithoutTrackOrFinishPointIsOneLap) {
    auto samples = samples_with({0, 1, 2, 3});
    samples.video_files = {"onboard.mp4"};
    const auto file = std::make_shared<const TelemetryFile>(build(std::move(samples)));
    EXPECT_FALSE(file_lap_detector(file, nullptr));
    const auto laps = whole_file_laps(file, nullptr);
    ASSERT_EQ(laps.size(), 1u);
    EXPECT_EQ(laps[0].start, 0.0);
    // The lap ends at the last timestamp, 3, not at the number of samples.
    EXPECT_EQ(laps[0].end, 3.0);
    EXPECT_TRUE(laps[0].sector_slots.empty());
    EXPECT_EQ(laps[0].attached_name_list, std::vector<std::string>{"onboard.mp4"});
    EXPECT_EQ(laps[0].file, file);

    const auto empty = std::make_shared<const TelemetryFile>(build(samples_with({})));
    // A file without samples still yields one lap, with -1.0 as its end because there is no last
    // timestamp.
    EXPECT_EQ(whole_file_laps(empty, nullptr)[0].end, -1.0);
}

TEST(WholeFileLaps, FinishPointGivesADetector) {
    auto samples = samples_with({0, 1});
    // A finish point in the file is enough for a detector, even though no track is passed.
    samples.finish_point = Point{1.0, 2.0};
    const auto file = std::make_shared<const TelemetryFile>(build(std::move(samples)));
    EXPECT_TRUE(file_lap_detector(file, nullptr));
}

}  // namespace
}  // namespace kelvanor::telemetry
