/*
 * Drives simulated outings, has their laps detected and checks what is reported about them: the
 * summary of one lap, its JSON text, and the best lap and sector times over several laps. Laps are
 * in driving order, so index 0 is the out-lap and the last is the in-lap. The death test damages a
 * copy of a detected lap and expects the summary, the best times and the fastest sector lookup to
 * stop alike.
 */
#include "telemetry-lib/laps/lap_summary.hpp"

#include <gtest/gtest.h>

#include "laps/circuit_fixture.hpp"
#include "telemetry-lib/laps/lap_detector.hpp"
#include "telemetry-lib/laps/optimal_lap.hpp"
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
    // The drive starts 5 s before the line, so 200 s at 60 s a lap split into a 5 s out-lap, three
    // 60 s laps and a 15 s in-lap: five laps, with RegularLap(3) at index 3.
    builder.drive(200, 60.0);
    const auto laps = detect(builder);
    // The last argument asks for sectors. Without it the field is absent, which is not the same as
    // the empty list of a lap without a projection.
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
    // A search with rfind at position 0 tests for a prefix, so start_time has to be the first key;
    // the searches below also fix the order of neighbouring keys.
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
    // Each third of the track takes a third of the given lap time: 54 / 3 = 18, 66 / 3 = 22 and 63
    // / 3 = 21, together 61 s.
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
    // The list is as long as the requested count, not the track's three sectors.
    EXPECT_EQ(partial.best_sectors.size(), 4u);
}

// Every sector a lap gives lies inside it: a bound outside the lap is a fault of the program,
// and writing it as null would hide it. The end is read first.
TEST(LapSummaryDeathTest, SectorOutsideItsLapStops) {
    OutingBuilder builder(CircuitSpec{}, 10.0);
    builder.drive(100, 60.0);
    const auto laps = detect(builder);
    const Lap& in_lap = *laps.back();
    ASSERT_EQ(in_lap.kind.kind, LapKind::InLap);
    ASSERT_FALSE(in_lap.sector_slots.empty());
    struct Case {
        double start;
        double end;
        const char* message;
    };
    const double s = in_lap.start;
    const double e = in_lap.end;
    for (const Case c : {Case{s, e + 100.0, "Sector end isn't in lap"},
                         Case{s - 100.0, e, "Sector start isn't in lap"},
                         Case{s - 100.0, e + 100.0, "Sector end isn't in lap"}}) {
        SCOPED_TRACE(c.message);
        Lap broken = in_lap;
        // Marked Complete, so that the searches for the best sectors take it into account too.
        broken.sector_slots[0] = LapSector{c.start, c.end, SectorStatus::Complete};
        // EXPECT_DEATH runs its statement in a child process, so the loop goes on after each stop.
        EXPECT_DEATH(lap_summary(broken, {}, false, true), c.message);
        const std::vector<LapPtr> one{std::make_shared<const Lap>(broken)};
        EXPECT_DEATH(best_times(one, 1), c.message);
        EXPECT_DEATH(fastest_sector(one, 0, std::nullopt), c.message);
    }
}

}  // namespace
}  // namespace kelvanor::telemetry
