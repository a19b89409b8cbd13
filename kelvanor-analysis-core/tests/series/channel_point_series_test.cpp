/*
 * Covers how channel columns become the point series that scripts read. The early tests take the
 * parts separately: which bound channels were not requested, and where gap breaks go between
 * present samples. The later ones use a built file, first extracting a window and turning it into
 * series, then running a whole aggregation script to show that a channel reads the same by either
 * route.
 */
#include "kelvanor-analysis-core/series/channel_point_series.hpp"

#include <gtest/gtest.h>

#include "kelvanor-analysis-core/series/range_aggregation.hpp"
#include "series_fixture.hpp"

namespace kelvanor::analysis {
namespace {

using application::Json;

constexpr telemetry::ExecutionInstant no_series_deadline = telemetry::ExecutionInstant::max();

// Groups are read in order and repeats are kept: ECU Rpm is bound in two groups and appears twice.
// An empty group adds nothing.
TEST(UnlistedChannelNames, YieldsEveryBoundChannelNotListedAsOftenAsItIsBound) {
    const std::vector<std::vector<BoundChannelInput>> groups = {
        {{"a", {"GPS", "Speed"}}, {"b", {"ECU", "Rpm"}}},
        {},
        {{"c", {"ECU", "Rpm"}}, {"d", {"gps", "Speed"}}},
    };
    const std::vector<telemetry::ChannelName> expected = {
        {"ECU", "Rpm"}, {"ECU", "Rpm"}, {"gps", "Speed"}};
    EXPECT_EQ(unlisted_channel_names(groups, {{"GPS", "Speed"}}), expected)
        << "a name that differs only in letter case is not listed";
    EXPECT_TRUE(unlisted_channel_names({}, {{"GPS", "Speed"}}).empty());
}

// Thirty samples one second apart: regular enough for a gap threshold (4 s).
std::vector<PositionedSample> one_second_samples(const std::vector<std::size_t>& missing) {
    std::vector<PositionedSample> samples;
    for (std::size_t i = 0; i < 30; ++i)
        samples.push_back({.x = static_cast<double>(i), .present = true, .value = i * 10.0});
    // A missing sample stays in the vector with its position and is only marked absent, so indexes
    // still match the discontinuity numbers.
    for (std::size_t i : missing)
        samples[i].present = false;
    return samples;
}

std::vector<double> gap_break_positions(const std::vector<SeriesPoint>& points) {
    std::vector<double> at;
    for (const SeriesPoint& point : points)
        if (point.kind == PointKind::gap_break)
            at.push_back(point.x);
    return at;
}

TEST(PointsWithGapBreaks, BreaksAtDiscontinuitiesAndLongPausesOnly) {
    struct Case {
        const char* name;
        std::vector<std::size_t> missing;
        std::vector<std::uint64_t> discontinuities;
        std::vector<double> breaks;
    };
    // The threshold must be exceeded, not just met: with 5 to 7 missing, the step from 4 to 8 is
    // four seconds and makes no break; with 8 missing too, the step from 4 to 9 is five and puts a
    // break at 9. A break takes the position of the next present sample, and it needs a value
    // before it.
    const Case cases[] = {
        {"continuous", {}, {}, {}},
        {"a discontinuity before a sample", {}, {7}, {7}},
        {"a discontinuity on a missing sample breaks before the next one", {7, 8}, {8}, {9}},
        {"a discontinuity before the first value point breaks nothing", {0, 1}, {1}, {}},
        {"a pause of four seconds is no gap", {5, 6, 7}, {}, {}},
        {"a pause of five seconds is one", {5, 6, 7, 8}, {}, {9}},
    };
    for (const Case& c : cases) {
        const auto points =
            points_with_gap_breaks(one_second_samples(c.missing), c.discontinuities);
        EXPECT_EQ(gap_break_positions(points), c.breaks) << c.name;
        // Breaks are extra points beside one point per present sample: the last case has 26
        // samples and one break, 27 points in all.
        EXPECT_EQ(points.size() - c.breaks.size(), 30 - c.missing.size()) << c.name;
    }
    // Without any present sample, even a discontinuity yields no points, not a lone break.
    std::vector<PositionedSample> none = one_second_samples({});
    for (PositionedSample& sample : none)
        sample.present = false;
    EXPECT_TRUE(points_with_gap_breaks(none, {3}).empty());
}

TEST(ChannelPointSeries, EachEntryKeepsItsNamesAndAnIntegerChannelReadsAsFloats) {
    const auto file = testing::built_file(
        {0, 1, 2},
        {{"empty", {std::nullopt, std::nullopt, std::nullopt}}, {"value", {1, std::nullopt, 3}}});
    // The window covers rows 1 and 2. Row 1 has no value, so a single point remains, and its x is
    // the recorded time 2, not a position relative to the window.
    auto window =
        extract_series_window(file.storage(), 1, 2, {{"test", "empty"}, {"test", "value"}});
    ASSERT_TRUE(window) << window.error().message;
    const auto series = channel_point_series(window->columns, window->offset, window->times(), {});
    ASSERT_EQ(series.size(), 2u);
    // A channel without values still has its entry, with an empty point list, so the series line
    // up with the requested channels.
    EXPECT_EQ(series[0].name, "empty");
    EXPECT_TRUE(series[0].points->empty());
    EXPECT_EQ(series[1].system, "test");
    EXPECT_EQ(*series[1].points, (std::vector<SeriesPoint>{{.x = 2.0, .value = 3.0}}));
}

// A script reads a channel the same way whether it is also asked for (its series then comes
// from the reported column) or only bound (its own point series): gaps and missing rows alike.
TEST(ChannelPointSeries, ABoundChannelReadsAlikeWhetherItIsRequestedOrNot) {
    // Times run from 0 to 19 and then from 30 to 49. The two channels miss rows on different
    // cycles, so some rows lack one value, some the other, and row 31 lacks both.
    std::vector<double> times;
    std::vector<std::optional<double>> value, weight;
    for (int i = 0; i < 40; ++i) {
        times.push_back(i < 20 ? i : i + 10.0);  // a ten-second pause in the middle
        value.push_back(i % 7 == 3 ? std::nullopt : std::optional(1.0 + i));
        weight.push_back(i % 5 == 1 ? std::nullopt : std::optional(0.5 * i));
    }
    const auto file = testing::built_file(times, {{"value", value}, {"weight", weight}});
    // The result packs the weighted total and the gap count into one number, so a single
    // comparison below notices a difference in either.
    const std::string script = R"(return {
  kind = "aggregation",
  name = "weighted",
  inputs = { { name = "other", kind = "channel" } },
  init = function(inputs) return { total = 0, gaps = 0 } end,
  on_sample = function(state, s, inputs)
    if s.channels.other then state.total += s.value * s.channels.other end
  end,
  on_gap = function(state) state.gaps += 1 end,
  result = function(state) return state.total * 1000 + state.gaps end,
})";
    ScriptAggregationSpec spec{.path = std::nullopt,
                               .source = script,
                               .modules = {},
                               .arguments = {},
                               .inputs = {},
                               .settings = {}};
    spec.inputs.emplace("other", Json{{"channel", {{"system", "test"}, {"name", "weight"}}}});
    // Column 0 is "value" in both requests, so the same summary is compared. The lambda uses
    // EXPECT_TRUE because a gtest ASSERT returns without a value and cannot be used where a Json
    // is returned.
    const auto value_of = [&](std::vector<telemetry::ChannelName> requested) {
        const auto result = aggregate_held_source(file.storage(), 0, 40, requested, {spec},
                                                  standard_analysis_limits, no_series_deadline);
        EXPECT_TRUE(result) << result.error().message;
        return result ? (*result)["columns"][0]["summaries"][0] : Json();
    };
    const Json bound_only = value_of({{"test", "value"}});
    const Json requested_too = value_of({{"test", "value"}, {"test", "weight"}});
    // Two failed runs would both give a null value and compare equal, so completion is checked
    // first.
    EXPECT_EQ(bound_only["status"], "complete") << bound_only.dump();
    EXPECT_EQ(bound_only["value"], requested_too["value"]);
}

}  // namespace
}  // namespace kelvanor::analysis
