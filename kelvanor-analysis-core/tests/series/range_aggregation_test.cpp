/*
 * Checks the summaries that aggregate_held_source computes over a window of rows. Real recordings
 * are compared with reference_summaries, a plain second computation from the same samples, while
 * small built files are compared with numbers worked by hand. Both comparisons match summaries by
 * position, so the order in every_native, in the reference's return value and in the hand-written
 * lists must stay the same. The remaining tests cover empty windows, overflow, request limits and
 * the deadline.
 */
#include "kelvanor-analysis-core/series/range_aggregation.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "series_fixture.hpp"

namespace kelvanor::analysis {
namespace {

using application::Json;
using telemetry::Aggregation;
using testing::built_file;
using testing::open_testdata;

// The latest instant there is, so calls that use it are not cut short by time.
constexpr telemetry::ExecutionInstant no_deadline = telemetry::ExecutionInstant::max();

// Aggregation::Current is left out because a range request refuses it. Adding or moving an entry
// here means changing reference_summaries and the expected lists in the same way.
const std::vector<Aggregation> every_native = {
    Aggregation::First,    Aggregation::Last,   Aggregation::Change, Aggregation::Mean,
    Aggregation::Integral, Aggregation::Median, Aggregation::Min,    Aggregation::Max};

// Runs the query with the standard limits and no deadline, so a refusal comes from the request
// itself. Without an explicit list it asks for the eight summaries of every_native.
application::Outcome aggregate(const telemetry::TelemetryFile& file, std::uint64_t offset,
                               std::uint64_t count, std::vector<telemetry::ChannelName> channels,
                               std::vector<Aggregation> aggregations = every_native) {
    return aggregate_held_source(
        file.storage(), offset, count, channels,
        std::vector<RequestedAggregation>(aggregations.begin(), aggregations.end()),
        standard_analysis_limits, no_deadline);
}

// The eight summaries computed straight from the samples: trapezoids between
// neighbours that are no farther apart than the gap threshold and not split
// by a discontinuity; the median of all values.
std::vector<double> reference_summaries(const std::vector<double>& times,
                                        const std::vector<double>& values,
                                        const std::vector<std::uint64_t>& breaks,
                                        std::optional<double> gap_threshold) {
    // The mean is weighted by time: area divided by the seconds that the counted trapezoids cover.
    // Callers need at least one sample, and one unsplit pair for the mean, since a duration of
    // zero would make it 0/0.
    double area = 0.0;
    double duration = 0.0;
    for (std::size_t i = 1; i < times.size(); ++i) {
        const double dt = times[i] - times[i - 1];
        // A break names the first row after the split, so the trapezoid that ends at row i is the
        // one dropped. A spacing exactly equal to the threshold still counts.
        const bool split = std::find(breaks.begin(), breaks.end(), i) != breaks.end() ||
                           (gap_threshold && dt > *gap_threshold);
        if (!split) {
            area += (values[i] + values[i - 1]) * 0.5 * dt;
            duration += dt;
        }
    }
    std::vector<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t mid = sorted.size() / 2;
    // With an even number of values the median is halfway between the two middle ones, so 1, 1, 3,
    // 3 gives 2.
    const double median =
        sorted.size() % 2 == 1 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) * 0.5;
    // Same order as every_native: first, last, change, mean, integral, median, min, max.
    return {values.front(),  values.back(), values.back() - values.front(),
            area / duration, area,          median,
            sorted.front(),  sorted.back()};
}

// Compares three dense float channels of one recording with the reference, so a recording with
// fewer than three fails at once.
void expect_matches_reference(const telemetry::TelemetryFile& file, const std::string& label) {
    const auto channels = testing::dense_float_channels(file, 3);
    ASSERT_EQ(channels.size(), 3u) << label;
    const std::uint64_t rows = file.sample_count();
    // The whole outing, and a slice from its middle.
    for (const auto& [offset, count] :
         {std::pair<std::uint64_t, std::uint64_t>{0, rows}, {rows / 3, rows / 4}}) {
        const auto result = aggregate(file, offset, count, channels);
        ASSERT_TRUE(result) << label << ": " << result.error().message;
        EXPECT_EQ((*result)["original_count"], count) << label;
        const auto times = *file.timestamps_in(offset, offset + count);
        std::vector<std::uint64_t> breaks;
        // The file numbers its discontinuities from the start of the recording, while the
        // reference sees only the slice, so the offset is taken off. A break on the slice's first
        // row becomes 0, which the reference never looks at because its pairs begin at row 1.
        for (std::uint64_t at : file.discontinuities_in(offset, offset + count)) {
            breaks.push_back(at - offset);
        }
        for (std::size_t c = 0; c < channels.size(); ++c) {
            const Json& column = (*result)["columns"][c];
            const auto all = testing::dense_values(file, channels[c]);
            const std::vector<double> values(
                all.begin() + static_cast<std::ptrdiff_t>(offset),
                all.begin() + static_cast<std::ptrdiff_t>(offset + count));
            // The reference borrows the gap threshold that the result reports. This checks that
            // areas respect that threshold, not how the threshold was chosen. Null means that no
            // spacing counts as a gap.
            const Json& threshold = column["max_interpolation_gap_s"];
            const auto expected = reference_summaries(
                times, values, breaks,
                threshold.is_null() ? std::nullopt : std::optional(threshold.get<double>()));
            EXPECT_EQ(column["valid_count"], count) << label;
            EXPECT_EQ(column["missing_count"], 0) << label;
            for (std::size_t k = 0; k < every_native.size(); ++k) {
                const Json& summary = column["summaries"][k];
                ASSERT_EQ(summary["status"], "complete") << label << " " << summary;
                // Relative for large values and absolute below 1, so that a sum near zero is not
                // held to an impossibly small error.
                const double tolerance = 1e-9 * std::max(1.0, std::abs(expected[k]));
                EXPECT_NEAR(summary["value"].get<double>(), expected[k], tolerance)
                    << label << " " << channels[c].name << " " << summary["aggregation"];
            }
        }
    }
}

TEST(RangeAggregation, RealRecordingsAgreeWithSummariesComputedFromTheirSamples) {
    expect_matches_reference(open_testdata("ibt/amg.ibt"), "amg.ibt");
    expect_matches_reference(open_testdata("vbo/25IR05_RdAm_FP1_Run05_TL.vbo"), "Run05");
}

// Summaries in the order first, last, change, mean, integral, median, min, max.
TEST(RangeAggregation, GapsLoneSamplesAndConstantChannelsSummariseAsTheirSamplesSay) {
    const std::optional<double> none;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        std::string name;
        std::vector<double> times;
        std::vector<std::optional<double>> values;
        std::uint64_t valid;
        std::vector<Json> summaries;
    };
    // Twenty samples a second apart, a pause of 81 s, twenty more: enough
    // spacings for the channel's own gap threshold to be known.
    struct Paused {
        std::vector<double> times;
        std::vector<std::optional<double>> values;
    } paused;
    // Times run from 0 to 19 with value 1, then from 100 to 119 with value 3. Each half spans 19
    // seconds, so the area is 19 + 57 = 76 and the mean 76 / 38 = 2.
    for (int i = 0; i < 40; ++i) {
        paused.times.push_back(i < 20 ? i : 80 + i);
        paused.values.push_back(i < 20 ? 1.0 : 3.0);
    }
    // A nullopt and a NaN both count as missing but act differently on the area. With 0 at time 0,
    // nothing at 1, then 2 and 2, the line joins times 0 and 2: the area is 2 + 2 = 4 over 3
    // seconds. With 1, 1, NaN, 3, 3 only the outer pairs count: 1 + 3 = 4 over 2 seconds, where
    // joining across the NaN would give 8. A lone sample covers no time, so its integral is 0 and
    // its mean is its own value.
    const std::vector<Case> cases = {
        {"constant", {0, 1, 2, 3}, {4, 4, 4, 4}, 4, {4.0, 4.0, 0.0, 4.0, 12.0, 4.0, 4.0, 4.0}},
        {"a pause far longer than the spacing holds no area",
         paused.times,
         paused.values,
         40,
         {1.0, 3.0, 2.0, 2.0, 76.0, 2.0, 1.0, 3.0}},
        {"a lone sample stands for itself",
         {0, 1, 2},
         {none, 7, none},
         1,
         {7.0, 7.0, 0.0, 7.0, 0.0, 7.0, 7.0, 7.0}},
        {"unsampled rows are skipped and the line joins their neighbours",
         {0, 1, 2, 3},
         {0, none, 2, 2},
         3,
         {0.0, 2.0, 2.0, 4.0 / 3.0, 4.0, 2.0, 0.0, 2.0}},
        {"a NaN counts as missing and no area spans it",
         {0, 1, 2, 3, 4},
         {1, 1, nan, 3, 3},
         4,
         {1.0, 3.0, 2.0, 2.0, 4.0, 2.0, 1.0, 3.0}},
    };
    for (const auto& c : cases) {
        const auto file = built_file(c.times, {{"value", c.values}});
        // Built channels are addressed under the system name test.
        const auto result = aggregate(file, 0, c.times.size(), {{"test", "value"}});
        ASSERT_TRUE(result) << c.name << ": " << result.error().message;
        const Json& column = (*result)["columns"][0];
        EXPECT_EQ(column["valid_count"], c.valid) << c.name;
        EXPECT_EQ(column["missing_count"], c.times.size() - c.valid) << c.name;
        std::vector<Json> values;
        for (const Json& summary : column["summaries"]) {
            values.push_back(summary["value"]);
        }
        ASSERT_EQ(values.size(), c.summaries.size()) << c.name;
        for (std::size_t k = 0; k < values.size(); ++k) {
            // An unavailable summary is null, so this stops the test before a null is read as a
            // number.
            ASSERT_TRUE(values[k].is_number()) << c.name << " " << k << " " << column;
            EXPECT_NEAR(values[k].get<double>(), c.summaries[k].get<double>(), 1e-12)
                << c.name << " " << column["summaries"][k]["aggregation"];
        }
    }
}

TEST(RangeAggregation, AnEmptyWindowHasNoTimesAndEverySummaryUnavailable) {
    const auto file = built_file({0, 1}, {{"value", {1, 2}}});
    // Offset 2 is just past the two samples. That is still a valid place to ask from, and the five
    // requested rows shrink to none.
    const auto result = aggregate(file, 2, 5, {{"test", "value"}}, {Aggregation::Mean});
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ((*result)["time_range"], Json::parse("[null, null]"));
    EXPECT_EQ((*result)["original_count"], 0);
    EXPECT_EQ((*result)["sparsified"], false);
    const Json& column = (*result)["columns"][0];
    EXPECT_EQ(column["valid_count"], 0);
    EXPECT_EQ(column["missing_count"], 0);
    EXPECT_EQ(column["summaries"][0].dump(),
              R"({"aggregation":"mean","value":null,"unit":"","status":"unavailable"})");
    std::vector<std::string> keys;
    for (const auto& [key, value] : result->items()) {
        keys.push_back(key);
    }
    // The vectors are compared in order, so a moved key fails as well as a missing or extra one.
    EXPECT_EQ(keys, (std::vector<std::string>{"mode", "offset", "original_count", "sparsified",
                                              "time_range", "semantics", "columns"}));
}

TEST(RangeAggregation, AResultThatOverflowsIsNonFiniteWhileTheSamplesStayComplete) {
    const double huge = std::numeric_limits<double>::max();
    // Both samples are finite, but 10 seconds at the largest double gives an area beyond its
    // range. Only the integral may lose its value; the first sample and the maximum are still
    // exact.
    const auto file = built_file({0, 10}, {{"value", {huge, huge}}});
    const auto result = aggregate(file, 0, 2, {{"test", "value"}},
                                  {Aggregation::First, Aggregation::Integral, Aggregation::Max});
    ASSERT_TRUE(result) << result.error().message;
    const Json& summaries = (*result)["columns"][0]["summaries"];
    EXPECT_EQ(summaries[0]["status"], "complete");
    EXPECT_EQ(summaries[1]["status"], "non_finite");
    EXPECT_TRUE(summaries[1]["value"].is_null());
    EXPECT_EQ(summaries[2]["status"], "complete");
}

TEST(RangeAggregation, RefusalsNameTheBrokenRuleAtItsExactBoundary) {
    // The file has three samples, yet cases below ask for millions of rows: the limits apply to
    // the count requested, not to the rows that exist.
    const auto file = built_file({0, 1, 2}, {{"value", {1, 2, 3}}});
    const telemetry::ChannelName name{"test", "value"};
    const std::string aggregations =
        "Use an offset inside the snapshot and 1–16 range aggregations; current requires a "
        "cursor.";
    const std::string window =
        "Use 1–32 channels, 1–2000000 rows and at most 8000000 values. Narrow the range for a "
        "larger source.";
    struct Case {
        std::string name;
        std::uint64_t offset;
        std::uint64_t count;
        std::size_t channels;
        std::vector<Aggregation> aggregations;
        std::string message;  // empty: accepted
    };
    // Repeated aggregations count one by one towards the limit of 16.
    const std::vector<Aggregation> sixteen(16, Aggregation::Max);
    std::vector<Aggregation> seventeen(17, Aggregation::Max);
    // The value limit is rows times channels: 2,000,000 x 4 and 1,600,000 x 5 both make exactly
    // 8,000,000, while one more row across 5 channels makes 8,000,005. Offset 3 equals the sample
    // count and is accepted; 4 is refused.
    const std::vector<Case> cases = {
        {"16 aggregations", 0, 3, 1, sixteen, ""},
        {"17 aggregations", 0, 3, 1, seventeen, aggregations},
        {"no aggregation", 0, 3, 1, {}, aggregations},
        {"current", 0, 3, 1, {Aggregation::Min, Aggregation::Current}, aggregations},
        {"2000000 rows", 0, 2'000'000, 4, {Aggregation::Max}, ""},
        {"2000001 rows", 0, 2'000'001, 1, {Aggregation::Max}, window},
        {"8000000 values", 0, 1'600'000, 5, {Aggregation::Max}, ""},
        {"8000001 values", 0, 1'600'001, 5, {Aggregation::Max}, window},
        {"33 channels", 0, 1, 33, {Aggregation::Max}, window},
        {"no rows", 0, 0, 1, {Aggregation::Max}, window},
        {"offset at the end", 3, 1, 1, {Aggregation::Max}, ""},
        {"offset past the end", 4, 1, 1, {Aggregation::Max}, "Use an offset inside the snapshot."},
    };
    for (const auto& c : cases) {
        const auto result =
            aggregate(file, c.offset, c.count,
                      std::vector<telemetry::ChannelName>(c.channels, name), c.aggregations);
        // The name is repeated to reach the wanted channel count, so duplicates count towards the
        // channel and value limits too.
        if (c.message.empty()) {
            EXPECT_TRUE(result) << c.name << ": " << result.error().message;
        } else {
            ASSERT_FALSE(result) << c.name;
            EXPECT_EQ(result.error().code, application::ErrorCode::invalid_arguments) << c.name;
            EXPECT_EQ(result.error().message, c.message) << c.name;
        }
    }
    // A deadline that has already passed refuses an otherwise valid request, with a code of its
    // own so that callers can tell it from bad arguments.
    const auto late = aggregate_held_source(
        file.storage(), 0, 3, {name}, std::vector<RequestedAggregation>{Aggregation::Max},
        standard_analysis_limits, telemetry::ExecutionInstant::min());
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error().code, application::ErrorCode::limit_exceeded);
}

}  // namespace
}  // namespace kelvanor::analysis
