/*
 * Checks how the outputs of a script run are read back at times and positions that need not match
 * a recorded sample. The helpers build a run output from parallel lists of times and values, and
 * the tests read it in two ways. SparseOutputChannel and sparse_output_value_at_time interpolate
 * between neighbours, up to a gap limit derived from the sample spacing. RunOutputCursor does not
 * interpolate: it answers with a sample, a gap or the end.
 */
#include <gtest/gtest.h>

#include "telemetry-lib/scripting/execution/sparse_output_channel.hpp"
#include "telemetry_files/small_files.hpp"

namespace kelvanor::telemetry::scripting {
namespace {

// A run's outputs: one sample per time, each recorded with its value (absent:
// emitted as nil).
std::shared_ptr<const OutingRunOutput> outputs(const std::vector<double>& times,
                                               const std::vector<std::optional<double>>& values) {
    auto output = std::make_shared<OutingRunOutput>();
    output->sample_times = times;
    output->slots = CapturedOutputSlots(times.size());
    for (std::size_t i = 0; i < times.size(); ++i) {
        if (i < values.size()) {
            EXPECT_TRUE(output->slots.record(i, values[i]));
        }
    }
    return output;
}

std::vector<double> every(double step, std::size_t count) {
    std::vector<double> times(count);
    for (std::size_t i = 0; i < count; ++i)
        times[i] = static_cast<double>(i) * step;
    return times;
}

TEST(SparseOutputChannel, GapLimitFollowsTheCadence) {
    std::vector<double> times = every(0.1, 20);
    times.push_back(times.back() + 0.5);  // a hole of 0.5 s
    times.push_back(times.back() + 0.3);  // a hole of 0.3 s
    std::vector<std::optional<double>> values(times.size(), 1.0);
    SparseOutputChannel channel(*outputs(times, values));
    auto statistic = channel.gap_statistic();
    ASSERT_TRUE(statistic.gap_limit);
    EXPECT_NEAR(*statistic.gap_limit, 0.4, 1e-12);
    // With a limit of 0.4 s, the 0.5 s hole from 1.9 to 2.4 has no value at 2.15, while the 0.3 s
    // hole from 2.4 to 2.7 is bridged at 2.5.
    double after_19 = times[19];
    EXPECT_EQ(
        sparse_output_value_at_time(channel.times(), values, after_19 + 0.25, statistic.gap_limit),
        std::nullopt);
    EXPECT_EQ(
        sparse_output_value_at_time(channel.times(), values, times[20] + 0.1, statistic.gap_limit),
        1.0);

    // The limit has a floor: four times the 0.01 s spacing would be 0.04, yet 0.25 is expected.
    // Ten samples are too few to give a limit.
    SparseOutputChannel fine(
        *outputs(every(0.01, 40), std::vector<std::optional<double>>(40, 2.0)));
    EXPECT_NEAR(*fine.gap_statistic().gap_limit, 0.25, 1e-12);
    SparseOutputChannel few(*outputs(every(0.1, 10), std::vector<std::optional<double>>(10, 2.0)));
    EXPECT_EQ(few.gap_statistic().gap_limit, std::nullopt);
}

TEST(SparseOutputChannel, InterpolationStopsAtNilOutputs) {
    std::vector<double> times = {0, 1, 2, 3};
    std::vector<std::optional<double>> values = {0.0, 10.0, std::nullopt, 30.0};
    EXPECT_EQ(sparse_output_value_at_time(times, values, 0.5, std::nullopt), 5.0);
    // The nil output at time 2 blanks both segments that touch it, so 1.5 and 2.5 have no value
    // although their other neighbour does.
    EXPECT_EQ(sparse_output_value_at_time(times, values, 1.5, std::nullopt), std::nullopt);
    EXPECT_EQ(sparse_output_value_at_time(times, values, 2.5, std::nullopt), std::nullopt);
    EXPECT_EQ(sparse_output_value_at_time(times, values, 2, std::nullopt), std::nullopt);
    EXPECT_EQ(sparse_output_value_at_time(times, values, -1, std::nullopt), std::nullopt);
}

TEST(SparseOutputChannel, FractionalPositionsOfTheOuting) {
    TelemetryFile file = telemetry::testing::build(telemetry::testing::samples_with({0, 1, 2, 3}));
    // Positions count rows: 2.5 lies halfway between rows 2 and 3, so 20 and 40 give 30, and 4.0
    // is past the last row.
    SparseOutputChannel channel(*outputs({0, 1, 2, 3}, {0.0, 10.0, 20.0, 40.0}));
    EXPECT_EQ(channel.value_at(file, 2.0), 20.0);
    EXPECT_EQ(channel.value_at(file, 2.5), 30.0);
    EXPECT_EQ(channel.value_at(file, 4.0), std::nullopt);
    // Outputs on rows 0 and 2 only: row 1 reads the line between them.
    SparseOutputChannel sparse(*outputs({0, 2}, {0.0, 20.0}));
    EXPECT_EQ(sparse.value_at(file, 1.0), 10.0);
}

// The nearest sample within 1e-6 (the earlier of two as near), a gap between samples or at a
// nil output, the end past the last sample; the times may go back.
TEST(RunOutputCursor, ReadsTheNearestSampleAsTheTimesRiseAndFall) {
    auto output = outputs({0, 1, 1 + 1.5e-6, 2, 3}, {1.0, 2.0, 3.0, std::nullopt, 5.0});
    RunOutputCursor cursor(*output);
    struct Case {
        double time;
        std::optional<std::optional<double>> expected;  // none: the end
    };
    // std::nullopt leaves the outer optional empty and means the end, while
    // std::optional<double>() fills it with an empty inner one and means a gap. At 1 + 7e-7 the
    // neighbours lie 7e-7 and 8e-7 away, so the earlier one wins.
    const std::vector<Case> cases = {
        {0.0, 1.0},
        {5e-7, 1.0},
        {0.5, std::optional<double>()},
        {1.0, 2.0},
        {1 + 7e-7, 2.0},
        {1 + 1.5e-6, 3.0},
        {2.0, std::optional<double>()},
        {1.0, 2.0},
        {3.0, 5.0},
        {3 + 2e-6, std::nullopt},
        {2.5, std::optional<double>()},
    };
    // One cursor serves all cases in turn, so their order is part of the test: 2.0 to 1.0 and 3 +
    // 2e-6 to 2.5 are steps back.
    for (const auto& c : cases) {
        auto got = cursor.at(c.time);
        ASSERT_EQ(std::holds_alternative<RunOutputEnd>(got), !c.expected) << c.time;
        if (c.expected) {
            EXPECT_EQ(std::get<std::optional<double>>(got), *c.expected) << c.time;
        }
    }
}

}  // namespace
}  // namespace kelvanor::telemetry::scripting
