/*
 * Checks when a lap's histogram is computed again, how histograms are averaged over a group, and
 * how a reference line is placed on an axis. The cache compares the inputs of a request with those
 * its result was stored for, and calls the given function only when they differ. A reference line
 * is converted to the axis unit, or refused when that cannot be done.
 */
#include "kelvanor-desk-model/state/lap_histogram_cache.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "kelvanor-desk-model/state/reference_line_marks.hpp"

namespace kelvanor::desk {
namespace {

TEST(LapHistogramCache, AnEntryIsComputedAgainOnlyWhenAnInputChanged) {
    LapHistogramCache cache;
    int computed = 0;
    // Counts its calls, which is how the test tells a stored result from one computed again with
    // equal content.
    const auto compute = [&]() -> std::optional<std::vector<double>> {
        ++computed;
        return std::vector<double>{1, 2};
    };
    HistogramInputs inputs{.lap = 4, .minimum = 0, .maximum = 100, .buckets = 2};
    const auto first = cache.cached_lap_histogram(inputs, compute);
    EXPECT_EQ(cache.cached_lap_histogram(inputs, compute), first) << "the same shared array";
    EXPECT_EQ(computed, 1);
    inputs.maximum = 120;
    cache.cached_lap_histogram(inputs, compute);
    inputs.weight_by_time = true;
    cache.cached_lap_histogram(inputs, compute);
    // One computation for the first request, one for the new maximum and one for the weighting.
    EXPECT_EQ(computed, 3);
    inputs.buckets = 3;
    EXPECT_EQ(
        cache.cached_lap_histogram(inputs, [] { return std::optional<std::vector<double>>(); }),
        nullptr);
    inputs.buckets = 2;
    // These inputs match the entry stored before the request that gave no series, so nothing is
    // computed.
    EXPECT_NE(cache.cached_lap_histogram(inputs, compute), nullptr);
    EXPECT_EQ(computed, 3) << "an entry without a series left the cache as it was";
}

TEST(LapHistogramCache, GroupsAverageOverEveryArray) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto mean =
        mean_of_lap_arrays({std::make_shared<const std::vector<double>>(2, 0.0), nullptr});
    ASSERT_TRUE(mean);
    const auto both = mean_of_lap_arrays(
        {std::make_shared<const std::vector<double>>(std::vector<double>{2, 4}),
         std::make_shared<const std::vector<double>>(std::vector<double>{4, nan, 6})});
    // The sum is divided by the number of arrays, not by the number of usable values: the second
    // element is 4 / 2 = 2, not 4.
    EXPECT_EQ(both, (std::vector<double>{3, 2, 3}));
    EXPECT_FALSE(mean_of_lap_arrays({}));
}

TEST(ReferenceLineMarks, LinesAreShownInTheAxisUnitWithTheirColour) {
    // The nine lap colours are all the same here, so only the support colour can show that an
    // index fell outside them.
    const kui::Hsla support{0, 0, 0.5F, 1}, first{0.5F, 1, 0.5F, 1};
    const std::vector<kui::Hsla> colors(9, first);
    using telemetry::ConcreteUnit;
    const ConcreteUnit mps = ConcreteUnit::parse("m/s");
    const ConcreteUnit bar = ConcreteUnit::parse("bar");
    application::records::plot::AxisReferenceLine line{
        .value = 36, .unit = "km/h", .label = "Pit", .color_index = 0};
    const auto converted = reference_line_marks(mps, line, colors, support);
    ASSERT_TRUE(converted);
    // 36 km/h is 36 / 3.6 = 10 m/s.
    EXPECT_NEAR(converted->value, 10.0, 1e-9);
    EXPECT_EQ(converted->color, first);
    EXPECT_FALSE(reference_line_marks(bar, line, colors, support)) << "another kind of unit";
    EXPECT_FALSE(reference_line_marks(std::nullopt, line, colors, support))
        << "a line with a unit on an axis without one";
    line.unit = "";
    const auto empty_unit = reference_line_marks(std::nullopt, line, colors, support);
    ASSERT_TRUE(empty_unit) << "an empty unit text is no unit";
    EXPECT_EQ(empty_unit->value, 36);
    line.unit = "km/h";
    line.color_index = 12;
    // Without a unit the value is taken to be in the axis's own unit, so 36 stays 36 on an axis in
    // m/s.
    line.unit.reset();
    const auto own = reference_line_marks(mps, line, colors, support);
    ASSERT_TRUE(own);
    EXPECT_TRUE(reference_line_marks(std::nullopt, line, colors, support)) << "on any axis";
    EXPECT_EQ(own->value, 36);
    EXPECT_EQ(own->color, support) << "an index past the nine lap colours";
}

}  // namespace
}  // namespace kelvanor::desk
