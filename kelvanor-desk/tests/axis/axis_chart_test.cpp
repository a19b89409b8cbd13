/*
 * Covers the numeric side of an axis: which values get ticks, how they are written, which become
 * grid lines, and how values and lines map onto pixels. Small helpers build linear or logarithmic
 * charts and reduce the computed ticks to labels or major values for comparison. Ranges that
 * cannot be ticked give empty results, while a value that cannot be mapped gives NaN.
 */
#include "kelvanor-desk-model/traces/axis_chart.hpp"
#include "kelvanor-desk/axis/device_pixel_line.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kelvanor::desk::axis {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Leaving out the step asks for the automatic one.
AxisChart linear_chart(double min, double max, std::optional<double> step = std::nullopt) {
    AxisChart chart;
    chart.scale = {.domain_start = min, .domain_end = max, .range_start = 0, .range_end = 100};
    chart.step = step;
    return chart;
}

// Switches on only the chart's tick flag. The scale has its own logarithmic flag, which governs
// the pixel mapping and stays at its default here.
AxisChart log_chart(double min, double max) {
    AxisChart chart = linear_chart(min, max);
    chart.logarithmic_ticks = true;
    return chart;
}

// Keeps the order in which the ticks were computed, so tests can index into the result.
std::vector<std::string> labels_of(const AxisChart& chart) {
    std::vector<std::string> out;
    for (const AxisTick& tick : compute_axis_ticks(chart))
        out.push_back(tick.label);
    return out;
}

std::vector<double> majors_of(const AxisChart& chart) {
    std::vector<double> out;
    for (const AxisTickValue& tick : axis_tick_values(chart))
        if (tick.major)
            out.push_back(tick.value);
    return out;
}

TEST(AxisChartTicks, LinearRangeTicksEveryTenthWithMajorsAtMultiplesOfTen) {
    AxisChart chart = linear_chart(0, 100);
    EXPECT_EQ(labels_of(chart), (std::vector<std::string>{"0", "10", "20", "30", "40", "50", "60",
                                                          "70", "80", "90", "100"}));
    // The automatic step is 10, and a major tick falls on every tenth multiple of the step, here
    // on multiples of 100.
    EXPECT_EQ(majors_of(chart), (std::vector<double>{0, 100}));

    // The unit is written on the last label, while the one before it stays a bare number.
    chart.unit = kui::SharedString("km/h");
    const std::vector<std::string> with_unit = labels_of(chart);
    EXPECT_EQ(with_unit.back(), "100 km/h");
    EXPECT_EQ(with_unit[9], "90");
}

TEST(AxisChartTicks, LabelsShowAsManyDecimalsAsTheStepNeeds) {
    // The number of decimals comes from the step and is shared by the whole axis, so trailing
    // zeros stay: a step of 0.25 writes 0 as "0.00".
    EXPECT_EQ(labels_of(linear_chart(0, 1)),
              (std::vector<std::string>{"0.0", "0.1", "0.2", "0.3", "0.4", "0.5", "0.6", "0.7",
                                        "0.8", "0.9", "1.0"}));
    EXPECT_EQ(labels_of(linear_chart(0, 1, 0.25)),
              (std::vector<std::string>{"0.00", "0.25", "0.50", "0.75", "1.00"}));
    // Reversed bounds tick the same range.
    EXPECT_EQ(labels_of(linear_chart(1, 0, 0.25)), labels_of(linear_chart(0, 1, 0.25)));
}

TEST(AxisChartTicks, RequestedStepOverOneHundredTicksIsReplacedByTheAutomaticOne) {
    struct Case {
        const char* name;
        double max;
        std::size_t ticks;
        std::string second_label;
    };
    // The limit counts ticks, both ends included: 0 to 100 by 1 makes 101 and is replaced, 0 to 99
    // makes exactly 100 and is kept.
    const Case cases[] = {
        {"101 ticks: automatic step 10", 100, 11, "10"},
        {"100 ticks: the step is used", 99, 100, "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> labels = labels_of(linear_chart(0, c.max, 1.0));
        ASSERT_EQ(labels.size(), c.ticks);
        EXPECT_EQ(labels[1], c.second_label);
    }
}

TEST(AxisChartTicks, RequestedStepsThatAreNotPositiveFallBackToAutomatic) {
    // Infinity and NaN are refused along with zero and negative steps. The automatic step of 10
    // then gives 11 ticks.
    for (double step : {0.0, -1.0, inf, nan}) {
        SCOPED_TRACE(step);
        EXPECT_EQ(axis_tick_values(linear_chart(0, 100, step)).size(), 11U);
    }
}

TEST(AxisChartTicks, LogarithmicTicksAreDecadesWithTheirMultiples) {
    const AxisChart chart = log_chart(1, 1000);
    const std::vector<std::string> labels = labels_of(chart);
    // Three decades carry nine ticks each, 1 to 9 times the power of ten, and the closing 1000
    // makes 3 * 9 + 1 = 28. The second decade therefore starts at index 9.
    ASSERT_EQ(labels.size(), 28U);
    EXPECT_EQ(labels.front(), "1");
    EXPECT_EQ(labels[1], "2");
    EXPECT_EQ(labels[9], "10");
    EXPECT_EQ(labels[10], "20");
    EXPECT_EQ(labels.back(), "1000");
    EXPECT_EQ(majors_of(chart), (std::vector<double>{1, 10, 100, 1000}));
}

TEST(AxisChartTicks, LogarithmicTicksThirteenDecadesApartKeepOnlyTheDecades) {
    const std::vector<AxisTickValue> ticks = axis_tick_values(log_chart(0.000001, 10000000));
    // Thirteen decades have fourteen powers of ten, counting both ends.
    ASSERT_EQ(ticks.size(), 14U);
    for (const AxisTickValue& tick : ticks)
        EXPECT_TRUE(tick.major) << tick.value;
    // Twelve decades apart still carries the multiples.
    EXPECT_EQ(axis_tick_values(log_chart(0.00001, 10000000)).size(), 9U * 12 + 1);
}

TEST(AxisChartTicks, UndefinedRangesGiveNoTicks) {
    struct Case {
        const char* name;
        AxisChart chart;
    };
    // A logarithmic range must start above zero, since zero and negative numbers have no
    // logarithm.
    const Case cases[] = {
        {"equal bounds", linear_chart(3, 3)},
        {"infinite bound", linear_chart(0, inf)},
        {"both bounds not a number", linear_chart(nan, nan)},
        {"logarithmic from zero", log_chart(0, 100)},
        {"logarithmic below zero", log_chart(-10, 100)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(axis_tick_values(c.chart).empty());
        EXPECT_TRUE(compute_axis_ticks(c.chart).empty());
    }
    // One bound that is not a number yields the other, so the range is empty too.
    EXPECT_TRUE(axis_tick_values(linear_chart(nan, 5)).empty());
}

TEST(AxisChartLabels, TickLabelTexts) {
    struct Case {
        double value;
        double step;
        const char* text;
    };
    // Decimals follow the step but stop at six, so a step of 0.0000001 leaves only "0". A negative
    // value that rounds to zero loses its sign, and large values are written out without an
    // exponent.
    const Case cases[] = {
        {1.0 / 3.0, 1.0 / 3.0, "0.333333"},
        {-0.0000004, 1, "0"},
        {0.0000001, 0.0000001, "0"},
        {-25, 5, "-25"},
        {2.5, 0.5, "2.5"},
        {0.125, 0.005, "0.125"},
        {1e20, 1e19, "100000000000000000000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(format_axis_tick_label(c.value, c.step), c.text) << c.value << " / " << c.step;
}

TEST(AxisChartLabels, ReferenceValueTexts) {
    struct Case {
        double value;
        const char* text;
    };
    // At most three decimals are kept and trailing zeros dropped, unlike tick labels, whose
    // decimals follow the step.
    const Case cases[] = {{12.5, "12.5"}, {3.14159, "3.142"}, {100, "100"},
                          {-0.0004, "0"}, {-2.5, "-2.5"},     {0, "0"}};
    for (const Case& c : cases)
        EXPECT_EQ(format_reference_value(c.value), c.text) << c.value;
}

TEST(AxisChartGrid, GridValuesFollowTheGridMode) {
    AxisChart chart = linear_chart(-5, 5, 2.0);
    EXPECT_TRUE(axis_grid_values(chart).empty());

    chart.show_grid = ShowAxisGrid::ShowGrid;
    // Ticks stand on multiples of the step, not at offsets from the start of the range, so -5 to 5
    // by 2 begins at -4.
    EXPECT_EQ(axis_grid_values(chart), (std::vector<double>{-4, -2, 0, 2, 4}));

    chart.show_grid = ShowAxisGrid::ShowZeroline;
    EXPECT_EQ(axis_grid_values(chart), (std::vector<double>{0}));

    AxisChart positive = linear_chart(1, 5);
    positive.show_grid = ShowAxisGrid::ShowZeroline;
    EXPECT_TRUE(axis_grid_values(positive).empty());

    // Equal bounds give no ticks, yet the zero line is still found, so it does not depend on the
    // tick list.
    AxisChart both_zero = linear_chart(0, 0);
    both_zero.show_grid = ShowAxisGrid::ShowZeroline;
    EXPECT_EQ(axis_grid_values(both_zero), (std::vector<double>{0}));
}

TEST(AxisChartGrid, ZeroWithinTheSlackIsAddedAfterTheTicks) {
    // The range begins just above zero, so the ticks are 0.1 to 1.0 and zero is not among them. It
    // is close enough to the start to get a grid line, which is appended last; the values are
    // therefore not in ascending order.
    AxisChart chart = linear_chart(0.0000000005, 1);
    chart.show_grid = ShowAxisGrid::ShowGrid;
    const std::vector<double> values = axis_grid_values(chart);
    ASSERT_EQ(values.size(), 11U);
    EXPECT_DOUBLE_EQ(values.front(), 0.1);
    EXPECT_DOUBLE_EQ(values[9], 1.0);
    EXPECT_EQ(values.back(), 0.0);

    // Zero has no place on a logarithmic axis, so asking for the zero line yields nothing.
    AxisChart log = log_chart(0.1, 10);
    log.show_grid = ShowAxisGrid::ShowZeroline;
    EXPECT_TRUE(axis_grid_values(log).empty());
}

TEST(AxisChartLabels, PriorityPutsZeroFirstThenMajorsThenTheRestInTickOrder) {
    // Lower numbers go first. Zero wins whether or not it is major, negative zero counts as zero,
    // and NaN falls in with the ordinary ticks.
    EXPECT_EQ(tick_label_priority(0.0, false), 0);
    EXPECT_EQ(tick_label_priority(-0.0, true), 0);
    EXPECT_EQ(tick_label_priority(10, true), 1);
    EXPECT_EQ(tick_label_priority(nan, false), 2);

    // Ticks -100, -90, ..., 150: zero, then the majors -100 and 100, then the rest in tick order.
    const std::vector<AxisTick> ticks = compute_axis_ticks(linear_chart(-100, 150, 10.0));
    // The result holds indices into the ticks, which themselves stay in axis order. Ticks of equal
    // priority keep their relative order, so -100 comes before 100.
    const std::vector<std::size_t> order = tick_label_priority_order(ticks);
    ASSERT_EQ(order.size(), ticks.size());
    EXPECT_EQ(ticks[order[0]].label, "0");
    EXPECT_EQ(ticks[order[1]].label, "-100");
    EXPECT_EQ(ticks[order[2]].label, "100");
    EXPECT_EQ(ticks[order[3]].label, "-90");
    EXPECT_EQ(ticks[order.back()].label, "150");
}

TEST(AxisChartStep, NiceStepCandidates) {
    // The candidates are 1, 2 and 5 times the power of ten of the input and of the one below it.
    // With the flag set, candidates under 1 are dropped, and 1 is returned if nothing else is
    // left. NaN gives the same candidates as an input of 1 would.
    EXPECT_EQ(nice_step_candidates(10, false), (std::vector<double>{1, 2, 5, 10, 20, 50}));
    EXPECT_EQ(nice_step_candidates(1, true), (std::vector<double>{1, 2, 5}));
    EXPECT_EQ(nice_step_candidates(0.1, true), (std::vector<double>{1}));
    EXPECT_EQ(nice_step_candidates(nan, false), (std::vector<double>{0.1, 0.2, 0.5, 1, 2, 5}));
}

TEST(AxisChartStep, MeasuresOnlyTheLongestDistinctLabels) {
    // Every distinct label of the greatest length is kept, here three characters, since strings of
    // equal length can still differ in drawn width.
    EXPECT_EQ(longest_axis_labels({"5", "-10", "100", "-10", "20"}),
              (std::vector<std::string>{"-10", "100"}));
    EXPECT_TRUE(longest_axis_labels({}).empty());
}

TEST(AxisScale, MapsValuesOntoPixels) {
    const AxisScale vertical{.domain_start = 0,
                             .domain_end = 100,
                             .range_start = 10,
                             .range_end = 110,
                             .inverted = true};
    EXPECT_FLOAT_EQ(vertical.to_screen(0), 110);
    EXPECT_FLOAT_EQ(vertical.to_screen(100), 10);
    // Inverted, the value is measured up from the range's end: a quarter of 100 pixels above 110
    // is 85.
    EXPECT_FLOAT_EQ(vertical.to_screen(25), 85);

    const AxisScale log{.domain_start = 1,
                        .domain_end = 100,
                        .range_start = 0,
                        .range_end = 200,
                        .logarithmic = true};
    // 10 is halfway between 1 and 100 in powers of ten, so it lands in the middle of the 200
    // pixels.
    EXPECT_FLOAT_EQ(log.to_screen(10), 100);

    struct Case {
        const char* name;
        AxisScale scale;
        double value;
    };
    // An undefined position is reported as NaN, so callers have to test for it before drawing.
    // Adding 1e-17 to 1 gives exactly 1 in a double, which makes that span zero.
    const Case undefined[] = {
        {"value not a number", {.domain_start = 0, .domain_end = 1}, nan},
        {"infinite bound", {.domain_start = 0, .domain_end = inf}, 0.5},
        {"span no wider than epsilon", {.domain_start = 1, .domain_end = 1 + 1e-17}, 1},
        {"logarithmic non-positive value", log, 0},
        {"logarithmic non-positive bound",
         {.domain_start = 0, .domain_end = 10, .logarithmic = true},
         1},
    };
    for (const Case& c : undefined)
        EXPECT_TRUE(std::isnan(c.scale.to_screen(c.value))) << c.name;
}

TEST(DevicePixelLine, LinesCoverWholeDevicePixels) {
    struct Case {
        const char* name;
        float position;
        float width;
        float rem;
        float scale;
        float thickness_px;
        float start_px;
    };
    // The width is scaled by rem / 14 and by the device scale, then rounded to at least one pixel.
    // The starts fit a line centred on its position: at scale 2, 10.3 becomes 20.6, less half the
    // thickness of 2 is 19.6, rounded to 20.
    const Case cases[] = {
        {"one pixel at scale 1", 10.3F, 1, 14, 1, 1, 10},
        {"thin token still one device pixel", 10, 0.2F, 14, 1, 1, 10},
        {"scale 2 doubles the thickness", 10.3F, 1, 14, 2, 2, 20},
        {"a larger root size widens the line", 10, 1, 28, 1, 2, 9},
        {"scale 1.5 rounds the thickness", 5, 1, 14, 1.5F, 2, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DevicePixelLine line = snap_line(c.position, c.width, c.rem, c.scale);
        EXPECT_EQ(line.thickness_px, c.thickness_px);
        EXPECT_EQ(line.start_px, c.start_px);
        // The start and end are given back in logical units, so their distance is the device
        // thickness divided by the scale.
        EXPECT_FLOAT_EQ(line.end() - line.start(), c.thickness_px / c.scale);
    }
}

}  // namespace
}  // namespace kelvanor::desk::axis
