#include "telemetry-lib/laps/lap_distances.hpp"

#include <gtest/gtest.h>

#include "telemetry_files/small_files.hpp"

namespace kelvanor::telemetry {
namespace {

using testing::build;
using testing::float_channel;
using testing::replace_channel;
using testing::samples_with;

// Ten samples one second apart; the distance is 10 m per sample unless given.
FileHandle distance_outing(std::vector<std::optional<double>> distance = {}) {
    auto samples = samples_with({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    if (distance.empty())
        for (int i = 0; i < 10; ++i)
            distance.push_back(10.0 * i);
    replace_channel(samples, float_channel("distance", distance, CanonicalUnit::Distance));
    return std::make_shared<const TelemetryFile>(build(std::move(samples)));
}

Lap lap_over_outing(FileHandle file, double start, double end) {
    Lap lap;
    lap.file = std::move(file);
    lap.start = start;
    lap.end = end;
    return lap;
}

TEST(LapDistancesAt, MeasuresFromTheLapStartWithinItsTimes) {
    const Lap lap = lap_over_outing(distance_outing(), 2.0, 6.0);
    const std::vector<double> times = {-0.0000005, 1.5, -0.01, 4.0000005, 4.01, 3.0};
    const std::vector<bool> mask = {true, true, true, true, true, false};
    const std::vector<LapDistance> expected = {
        {.valid = true, .distance = 0.0},    // a rounding before the start is the start
        {.valid = true, .distance = 15.0},   // interpolated between samples
        {.valid = false, .distance = 0.0},   // before the lap
        {.valid = true, .distance = 40.0},   // a rounding after the end is the end
        {.valid = false, .distance = 0.0}};  // after the lap; the clear flag gives nothing
    EXPECT_EQ(lap_distances_at(lap, times, mask), expected);
}

TEST(LapDistancesAt, AStartWithoutDistanceGivesTheOutingsOwnDistance) {
    // The distance is recorded only after a gap at sample 5: the lap's start, before the gap,
    // has none to measure from.
    std::vector<std::optional<double>> distance(10);
    for (int i = 5; i < 10; ++i)
        distance[i] = 10.0 * i;
    const FileHandle file = distance_outing(distance);
    file->set_discontinuities_from_flags(testing::cut_flags(10, {5}));
    const Lap lap = lap_over_outing(file, 0.0, 9.0);
    const std::vector<LapDistance> expected = {{.valid = false, .distance = 60.0},
                                               {.valid = false, .distance = 0.0}};
    EXPECT_EQ(lap_distances_at(lap, std::vector<double>{6.0, 2.0}, {true, true}), expected);
}

}  // namespace
}  // namespace kelvanor::telemetry
