#include "telemetry-lib/laps/lap_summary.hpp"

#include <gtest/gtest.h>

#include "laps/circuit_fixture.hpp"
#include "telemetry-lib/laps/lap_detector.hpp"
#include "telemetry-lib/util/json_writer.hpp"

namespace kelvanor::telemetry {
namespace {

using testing::CircuitSpec;
using testing::OutingBuilder;

std::vector<LapPtr> detect(const OutingBuilder& builder) {
    std::vector<LapPtr> laps;
    for (Lap& lap : LapDetector::from_track(builder.build(), testing::make_circuit_track({}))
                        .detect_all_laps()) {
        laps.push_back(std::make_shared<const Lap>(std::move(lap)));
    }
    return laps;
}

TEST(LapSummary, DescribesKindTimesAndSectors) {
    OutingBuilder builder(CircuitSpec{}, 10.0);
    builder.drive(200, 60.0);
    const auto laps = detect(builder);
    const Summary out = lap_summary(*laps[0], 0, false, false);
    EXPECT_EQ(out.lap_type, "OutLap");
    EXPECT_FALSE(out.complete);
    EXPECT_FALSE(out.sectors);

    const Summary third = lap_summary(*laps[3], 1234, true, true);
    EXPECT_EQ(third.lap_type, "RegularLap(3)");
    EXPECT_TRUE(third.complete);
    EXPECT_NEAR(third.laptime, 60.0, 0.05);
    ASSERT_TRUE(third.sectors);
    ASSERT_EQ(third.sectors->size(), 3u);
    EXPECT_NEAR((*third.sectors)[1]->time, 20.0, 0.05);

    const std::string text = json::write_json(to_json(third));
    EXPECT_EQ(text.rfind("{\"start_time\":", 0), 0u);
    EXPECT_NE(text.find("\"start_sample\":1234,\"start_file_index\":"), std::string::npos);
    EXPECT_NE(text.find("\"lap_type\":\"RegularLap(3)\",\"reference_eligible\":true,\"sectors\":"
                        "[{\"index\":0,\"time\":"),
              std::string::npos);

    // The in-lap covers only sector 1: the others are null.
    const std::string in = json::write_json(to_json(lap_summary(*laps.back(), {}, false, true)));
    EXPECT_NE(in.find("\"start_sample\":null"), std::string::npos);
    EXPECT_NE(in.find("\"complete\":false,\"start_lap_index\":0.0"), std::string::npos);
    EXPECT_NE(in.find(",null,null]"), std::string::npos);
}

TEST(LapSummary, LapWithoutProjectionHasAnEmptySectorList) {
    OutingBuilder builder(CircuitSpec{}, 10.0);
    builder.drive(100, 60.0);
    const FileHandle file = builder.build();
    const Point finish = testing::circuit_point(CircuitSpec{}, 0.0);
    const auto laps = LapDetector::from_points(file, finish, {finish}).detect_all_laps();
    const Summary s = lap_summary(laps[1], {}, false, true);
    ASSERT_TRUE(s.sectors);
    EXPECT_TRUE(s.sectors->empty());
}

TEST(BestTimes, FastestRegularLapAndFastestCompleteSectors) {
    // Lap 1 in 60 s; lap 2 faster in sector 1 (18 s) and slower overall (61 s).
    OutingBuilder builder(CircuitSpec{}, 10.0);
    builder.drive(65, 60.0).drive(18, 54.0).drive(22, 66.0).drive(21, 63.0).drive(10, 60.0);
    const auto laps = detect(builder);
    const BestTimes best = best_times(laps, 3);
    ASSERT_TRUE(best.best_lap);
    EXPECT_NEAR(*best.best_lap, 60.0, 0.05);
    ASSERT_EQ(best.best_sectors.size(), 3u);
    EXPECT_NEAR(*best.best_sectors[0], 18.0, 0.05);
    EXPECT_NEAR(*best.best_sectors[1], 20.0, 0.05);

    // Out-laps and in-laps give no best lap, yet their complete sectors count.
    const BestTimes partial = best_times({laps.back()}, 4);
    EXPECT_FALSE(partial.best_lap);
    EXPECT_EQ(partial.best_sectors.size(), 4u);
}

// A sector span whose times cannot be read (here one reaching past its lap) is
// written as null and takes no part in the best sectors; it never stops the
// program.
TEST(LapSummary, SectorWhoseTimesCannotBeReadIsNull) {
    OutingBuilder builder(CircuitSpec{}, 10.0);
    builder.drive(100, 60.0);
    const auto laps = detect(builder);
    Lap broken = *laps.back();
    ASSERT_EQ(broken.kind.kind, LapKind::InLap);
    ASSERT_FALSE(broken.sector_slots.empty());
    broken.sector_slots[0] = LapSector{broken.start, broken.end + 100.0, SectorStatus::Complete};

    const Summary summary = lap_summary(broken, {}, false, true);
    ASSERT_TRUE(summary.sectors);
    ASSERT_FALSE(summary.sectors->empty());
    EXPECT_FALSE((*summary.sectors)[0]);
    EXPECT_NE(json::write_json(to_json(summary)).find("\"sectors\":[null"), std::string::npos);

    const BestTimes best = best_times({std::make_shared<const Lap>(broken)}, 1);
    EXPECT_FALSE(best.best_sectors[0]);
}

}  // namespace
}  // namespace kelvanor::telemetry
