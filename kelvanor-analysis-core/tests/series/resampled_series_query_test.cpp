/*
 * Checks resampled_series_query, which reads channels at evenly spaced grid times, either on the
 * straight line between samples or from the previous recorded row. Real recordings are compared
 * point by point with reference_value, and a small built file shows by hand how missing samples
 * are treated. The other tests pin the exact JSON text, the request limits, the grid rules and the
 * deadline.
 */
#include "kelvanor-analysis-core/series/resampled_series_query.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "series_fixture.hpp"

namespace kelvanor::analysis {
namespace {

using application::Json;
using testing::built_file;
using testing::open_testdata;

constexpr telemetry::ExecutionInstant no_deadline = telemetry::ExecutionInstant::max();

// Passes the standard limits and no deadline, so a refusal comes from the request itself.
application::Outcome resample(const telemetry::TelemetryFile& file, double start, double step,
                              std::uint64_t count, GridInterpolation interpolation,
                              std::vector<telemetry::ChannelName> channels) {
    return resampled_series_query(file.storage(), start, step, count, interpolation, channels,
                                  standard_analysis_limits, no_deadline);
}

// The value a grid time reads, computed straight from the samples: the last
// sample at or before t, or the straight line between the samples around t.
std::optional<double> reference_value(const std::vector<double>& times,
                                      const std::vector<double>& values, double t,
                                      GridInterpolation interpolation) {
    // Grid times outside the recording have no value; nothing is extrapolated. The empty check has
    // to come first, because front and back need a sample.
    if (times.empty() || t < times.front() || t > times.back()) {
        return std::nullopt;
    }
    // upper_bound finds the first sample after t, so the row before it is the last one at or
    // before t. The check above ensures that such a row exists, so the subtraction cannot wrap
    // below zero.
    const auto after = std::upper_bound(times.begin(), times.end(), t);
    const auto below = static_cast<std::size_t>(after - times.begin()) - 1;
    // At the last sample there is no right neighbour to draw a line to, so its own value is
    // returned in both modes.
    if (interpolation == GridInterpolation::previous || below + 1 == times.size()) {
        return values[below];
    }
    // The right neighbour lies strictly after t and the left one does not, so the divisor is above
    // zero.
    const double fraction = (t - times[below]) / (times[below + 1] - times[below]);
    return values[below] + (values[below + 1] - values[below]) * fraction;
}

void expect_matches_reference(const telemetry::TelemetryFile& file, const std::string& label) {
    const auto channels = testing::dense_float_channels(file, 4);
    ASSERT_EQ(channels.size(), 4u) << label;
    const auto times = *file.timestamps_in(0, file.sample_count());
    // A grid that starts before the recording, ends after it and falls
    // between the samples at every phase.
    const double span = times.back() - times.front();
    // Four channels of 4000 points stay inside the limits of 4096 rows and 32768 values.
    const std::uint64_t count = 4000;
    const double start = times.front() - span * 0.01;
    // The 3999 steps cover 102 % of the recording, starting 1 % early and so ending 1 % late.
    const double step = span * 1.02 / static_cast<double>(count - 1);
    for (auto interpolation : {GridInterpolation::linear, GridInterpolation::previous}) {
        const auto result = resample(file, start, step, count, interpolation, channels);
        ASSERT_TRUE(result) << label << ": " << result.error().message;
        ASSERT_EQ((*result)["timestamps"].size(), count);
        for (std::size_t c = 0; c < channels.size(); ++c) {
            const auto values = testing::dense_values(file, channels[c]);
            const Json& column = (*result)["columns"][c]["values"];
            ASSERT_EQ(column.size(), count);
            std::size_t compared = 0;
            for (std::uint64_t k = 0; k < count; ++k) {
                // The time is taken from the result instead of being computed again, so that
                // rounding of the grid cannot make the two sides read different rows.
                const double t = (*result)["timestamps"][k].get<double>();
                const auto expected = reference_value(times, values, t, interpolation);
                if (!expected) {
                    EXPECT_TRUE(column[k].is_null()) << label << " point " << k;
                    continue;
                }
                ASSERT_TRUE(column[k].is_number()) << label << " point " << k;
                const double tolerance = 1e-9 * std::max(1.0, std::abs(*expected));
                EXPECT_NEAR(column[k].get<double>(), *expected, tolerance)
                    << label << " " << channels[c].name << " point " << k;
                ++compared;
            }
            // Guards against a loop that compares almost nothing. About 40 points fall outside at
            // each end, which leaves some 3920 of 4000, well above the 3600 asked for.
            EXPECT_GT(compared, count * 9 / 10) << label;
        }
    }
}

TEST(ResampledSeriesQuery, RealRecordingsAgreeWithValuesComputedFromTheirSamples) {
    expect_matches_reference(open_testdata("ibt/amg.ibt"), "amg.ibt");
    expect_matches_reference(open_testdata("vbo/25IR05_RdAm_FP1_Run05_TL.vbo"), "Run05");
}

TEST(ResampledSeriesQuery, GapsSingleSamplesAndConstantChannelsReadTheirOwnRows) {
    const std::optional<double> none;
    // Samples stand at times 0 to 4. The gap channel lacks rows 2 and 3, and the single channel
    // has only the value 7 at time 2.
    const auto file = built_file({0, 1, 2, 3, 4}, {{"gap", {1, 2, none, none, 8}},
                                                   {"flat", {5, 5, 5, 5, 5}},
                                                   {"single", {none, none, 7, none, none}},
                                                   {"empty", {none, none, none, none, none}}});
    const std::vector<telemetry::ChannelName> names = {
        {"test", "gap"}, {"test", "flat"}, {"test", "single"}, {"test", "empty"}};
    struct Case {
        GridInterpolation interpolation;
        std::vector<std::vector<Json>> columns;  // per channel, at t = -1, 0, 1.5, 2.5, 4, 5
    };
    // On the line from 2 at time 1 to 8 at time 4, time 1.5 reads 2 + 6 x 0.5 / 3 = 3 and time 2.5
    // reads 5. In previous mode time 2.5 belongs to row 2: null for the gap channel, 7 for the
    // single one. The grid does not touch time 2 itself, so the single channel is null throughout
    // in linear mode.
    const std::vector<Case> cases = {
        // Between present samples around a gap the line spans the gap; a lone
        // sample has no pair and gives its own value only where it stands.
        {GridInterpolation::linear,
         {{nullptr, 1.0, 3.0, 5.0, 8.0, nullptr},
          {nullptr, 5.0, 5.0, 5.0, 5.0, nullptr},
          {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
          {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}}},
        // A missing row is never replaced by an earlier present one.
        {GridInterpolation::previous,
         {{nullptr, 1.0, 2.0, nullptr, 8.0, nullptr},
          {nullptr, 5.0, 5.0, 5.0, 5.0, nullptr},
          {nullptr, nullptr, nullptr, 7.0, nullptr, nullptr},
          {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}}},
    };
    const std::vector<double> grid = {-1, 0, 1.5, 2.5, 4, 5};
    for (const auto& c : cases) {
        std::vector<std::vector<Json>> got(names.size());
        for (double t : grid) {
            // The wanted times are not evenly spaced, so each is asked for as a grid of one point.
            // The step of 1.0 then has no effect on the time read.
            const auto result = resample(file, t, 1.0, 1, c.interpolation, names);
            ASSERT_TRUE(result) << result.error().message;
            for (std::size_t i = 0; i < names.size(); ++i) {
                got[i].push_back((*result)["columns"][i]["values"][0]);
            }
        }
        for (std::size_t i = 0; i < names.size(); ++i) {
            EXPECT_EQ(Json(got[i]), Json(c.columns[i])) << names[i].name;
        }
    }
}

TEST(ResampledSeriesQuery, TheResultHasItsKeysInOrderAndASourceWithoutSamplesIsAllNull) {
    // A source without samples still answers with the full grid of times; only the values are
    // null.
    const auto empty = built_file({}, {{"value", {}}});
    const auto result =
        resample(empty, 0.0, 0.5, 3, GridInterpolation::previous, {{"test", "value"}});
    ASSERT_TRUE(result) << result.error().message;
    // Comparing the whole text fixes the order of the keys and the way numbers are written. The
    // unit is copied from the result, so this test does not check it.
    EXPECT_EQ(result->dump(),
              R"({"mode":"resampled","grid":{"start":0.0,"step":0.5,"count":3,"unit":"s"},)"
              R"("interpolation":"previous_recorded_row","extrapolated":false,)"
              R"("timestamps":[0.0,0.5,1.0],"columns":[{"name":{"system":"test","name":"value"},)"
              R"("unit":)" +
                  (*result)["columns"][0]["unit"].dump() + R"(,"values":[null,null,null]}]})");
}

TEST(ResampledSeriesQuery, RefusalsNameTheBrokenRuleAtItsExactBoundary) {
    const auto file = built_file({0, 1, 2}, {{"a", {1, 2, 3}}});
    const std::vector<telemetry::ChannelName> one = {{"test", "a"}};
    const std::string limits =
        "Use 1–32 channels, 1–4096 rows and at most 32768 values. Narrow the range for a larger "
        "source.";
    const std::string grid = "Use a finite start time and a positive finite step in seconds.";
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        std::string name;
        double start;
        double step;
        std::uint64_t count;
        std::size_t channels;
        std::string message;  // empty: accepted
    };
    // Start and step can each be finite and still fail together: 1e308 + 3 x 1e308 is beyond the
    // largest double. Near 1e9 neighbouring doubles are about 1.2e-7 apart, so adding 1e-9 would
    // give the same time twice. A single point never adds its step, so even the smallest positive
    // double is accepted, but a zero step is refused for one point too.
    const std::vector<Case> cases = {
        {"4096 rows", 0, 1e-3, 4096, 1, ""},
        {"4097 rows", 0, 1e-3, 4097, 1, limits},
        {"no rows", 0, 1, 0, 1, limits},
        {"8 channels of 4096 rows", 0, 1e-3, 4096, 8, ""},
        {"9 channels of 4096 rows", 0, 1e-3, 4096, 9, limits},
        {"32 channels", 0, 1, 1, 32, ""},
        {"33 channels", 0, 1, 1, 33, limits},
        {"no channel", 0, 1, 1, 0, limits},
        {"zero step", 0, 0, 1, 1, grid},
        {"negative step", 0, -1, 2, 1, grid},
        {"NaN step", 0, nan, 2, 1, grid},
        {"infinite start", inf, 1, 2, 1, grid},
        {"last time overflows", 1e308, 1e308, 4, 1, grid},
        {"one point with a subnormal step", 0, 5e-324, 1, 1, ""},
        {"step lost at this start", 1e9, 1e-9, 2, 1,
         "The grid step is too small at this start time."},
    };
    for (const auto& c : cases) {
        // Repeating one channel reaches the channel limits without a file of 33 channels.
        const std::vector<telemetry::ChannelName> channels(c.channels, one[0]);
        const auto result =
            resample(file, c.start, c.step, c.count, GridInterpolation::previous, channels);
        if (c.message.empty()) {
            EXPECT_TRUE(result) << c.name << ": " << result.error().message;
        } else {
            ASSERT_FALSE(result) << c.name;
            EXPECT_EQ(result.error().code, application::ErrorCode::invalid_arguments) << c.name;
            EXPECT_EQ(result.error().message, c.message) << c.name;
        }
    }
    // One unknown channel refuses the whole request, even though the first one exists.
    const auto unknown =
        resample(file, 0, 1, 1, GridInterpolation::previous, {{"test", "a"}, {"test", "b"}});
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().message, "Recorded channel 'test::b' is unavailable.");
    // The deadline has already passed, so even a single point is refused, and with a different
    // code from that of a bad argument.
    const auto late =
        resampled_series_query(file.storage(), 0, 1, 1, GridInterpolation::linear, one,
                               standard_analysis_limits, telemetry::ExecutionInstant::min());
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error().code, application::ErrorCode::limit_exceeded);
    EXPECT_EQ(late.error().message, "Analysis exceeded its execution slice. Narrow the range.");
}

}  // namespace
}  // namespace kelvanor::analysis
