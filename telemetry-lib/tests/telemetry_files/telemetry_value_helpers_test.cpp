#include "telemetry-lib/telemetry_files/telemetry_value_helpers.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "telemetry_files/small_files.hpp"

namespace kelvanor::telemetry {
namespace {

TEST(TelemetryValueHelpers, LapTimesShowMinutesFromSixtySeconds) {
    struct Case {
        double seconds;
        const char* text;
    };
    const Case cases[] = {
        {65.1234, "1:05.123"},
        {5.0006, "05.001"},
        {-3.5, "03.500"},
        {59.9996, "1:00.000"},
        {59.9994, "59.999"},
        {0.0005, "00.001"},
        {0.0, "00.000"},
        {std::nan(""), "00.000"},
        {3600.0, "60:00.000"},
        {std::numeric_limits<double>::infinity(), "153722867280912:55.807"},
        {-std::numeric_limits<double>::infinity(), "153722867280912:55.808"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(format_lap_time(c.seconds), c.text) << c.seconds;
    }
}

TEST(TelemetryValueHelpers, FirstIndexByValueKeepsFirstOccurrences) {
    const double nan = std::nan("");
    const std::vector<double> values = {2, 1, 2, nan, nan, -0.0, 0.0};
    const auto first = first_index_by_value(values);
    ASSERT_EQ(first.size(), 4u);
    auto it = first.begin();
    EXPECT_EQ(it->first, -0.0);
    EXPECT_EQ(it->second, 5u);
    ++it;
    EXPECT_EQ(it->first, 1.0);
    EXPECT_EQ(it->second, 1u);
    ++it;
    EXPECT_EQ(it->first, 2.0);
    EXPECT_EQ(it->second, 0u);
    ++it;
    EXPECT_TRUE(std::isnan(it->first));
    EXPECT_EQ(it->second, 3u);
    EXPECT_EQ(last_time(values), 0.0);
    EXPECT_EQ(last_time(std::vector<double>{}), 0.0);
    EXPECT_EQ(last_time(std::vector<double>{1.0, 4.5}), 4.5);
}

TEST(TelemetryValueHelpers, LapDistancesAreMeasuredFromTheLapStart) {
    // Times 0..10 s, distance = index (metres), a lap from sample 2 to 8.
    std::vector<double> times;
    for (int i = 0; i <= 10; ++i) {
        times.push_back(i);
    }
    auto file = std::make_shared<const TelemetryFile>(testing::build(testing::samples_with(times)));
    Lap lap;
    lap.file = file;
    lap.start = 2.0;
    lap.end = 8.0;
    const std::vector<double> at = {0.0, 2.5, -0.0000005, -0.01, 6.0, 6.0000005, 6.1, 1.0};
    const bool mask[] = {true, true, true, true, true, true, true, false};
    const std::vector<LapDistance> expected = {{true, 0.0}, {true, 2.5}, {true, 0.0}, {false, 0.0},
                                               {true, 6.0}, {true, 6.0}, {false, 0.0}};
    EXPECT_EQ(lap_distances_at(lap, at, mask), expected);
}

}  // namespace
}  // namespace kelvanor::telemetry
