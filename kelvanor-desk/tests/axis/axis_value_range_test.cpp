/*
 * Checks how axis settings and data bounds become a value range, and how a range becomes a drawn
 * chart. Two builders supply settings with both limits fixed or both left to the data, and tables
 * run these through axis_value_range for expected bounds or for no range. The other tests give
 * grid colours, label placement and the chart hand-made inputs, so none depends on another's
 * result.
 */
#include "kelvanor-desk/axis/axis_value_range.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace kelvanor::desk::axis {
namespace {

// Both flags must be cleared too: a limit left automatic is taken from the data, and the table
// cases using this helper pass none.
AxisSettings manual(double min, double max, bool logarithmic = false) {
    AxisSettings settings;
    settings.min = min;
    settings.max = max;
    settings.min_auto = false;
    settings.max_auto = false;
    settings.logarithmic = logarithmic;
    return settings;
}

AxisSettings automatic(bool logarithmic = false) {
    AxisSettings settings;
    settings.logarithmic = logarithmic;
    return settings;
}

TEST(AxisValueRange, RangesAreWidenedByFivePercentOfTheirSpan) {
    AxisSettings auto_min_manual_max = automatic();
    auto_min_manual_max.max = 10;
    auto_min_manual_max.max_auto = false;
    struct Case {
        const char* name;
        AxisSettings settings;
        ValueRange data;
        ValueRange expected;
    };
    // The logarithmic margin is measured between logarithms: 1 to 1000 spans 0 to ln 1000, and a
    // twentieth of that is added at either end before exp turns it back into values.
    const double ln1000 = std::log(1000.0);
    // In the last case the data gives a low of 50 against a manual high of 10. The two are swapped
    // first, then 5% of the span of 40 moves 10 and 50 out to 8 and 52. Flat data gets its fixed
    // widening alone: a margin on top of 2 to 4 would give 1.9 to 4.1.
    const Case cases[] = {
        {"manual limits get the margin too", manual(0, 100), no_data_range, {-5, 105}},
        {"flat data is shown one unit either side", automatic(), {3, 3}, {2, 4}},
        {"logarithmic manual limits",
         manual(1, 1000, true),
         no_data_range,
         {std::exp(-0.05 * ln1000), std::exp(ln1000 * 1.05)}},
        {"flat logarithmic data is shown half a decade either side",
         automatic(true),
         {10, 10},
         {std::sqrt(10.0), 10 * std::sqrt(10.0)}},
        {"an automatic low above the manual high is ordered",
         auto_min_manual_max,
         {50, 80},
         {8, 52}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<ValueRange> range = axis_value_range(c.settings, c.data, 10);
        ASSERT_TRUE(range);
        EXPECT_NEAR(range->low, c.expected.low, 1e-9);
        EXPECT_NEAR(range->high, c.expected.high, 1e-9);
    }
}

TEST(AxisValueRange, AxesWithNothingToDrawGiveNoRange) {
    struct Case {
        const char* name;
        AxisSettings settings;
        ValueRange data;
        double x_span;
    };
    // The x span cases use limits that give a range with a normal span, so the span alone causes
    // the refusal.
    const Case cases[] = {
        {"automatic limits without data", automatic(), no_data_range, 10},
        {"logarithmic data reaching zero", automatic(true), {0, 10}, 10},
        {"logarithmic data below zero", automatic(true), {-1, 10}, 10},
        {"a visible x span too short", manual(0, 1), no_data_range, 1e-10},
        {"a visible x span not a number", manual(0, 1), no_data_range, std::nan("")},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(axis_value_range(c.settings, c.data, c.x_span)) << c.name;
}

TEST(AxisValueRange, GridColourIndexesPastThePaletteUseTheDefaultColour) {
    const std::vector<kui::Hsla> laps = {
        {0.1F, 1, 0.5F, 1}, {0.2F, 1, 0.5F, 1}, {0.3F, 1, 0.5F, 1},
        {0.4F, 1, 0.5F, 1}, {0.5F, 1, 0.5F, 1}, {0.6F, 1, 0.5F, 1},
        {0.7F, 1, 0.5F, 1}, {0.8F, 1, 0.5F, 1}, {0.9F, 1, 0.5F, 1}};
    // Index 0 means no lap colour, so index n picks entry n - 1.
    EXPECT_FALSE(axis_grid_color(0, laps));
    EXPECT_EQ(axis_grid_color(1, laps), laps[0]);
    EXPECT_EQ(axis_grid_color(9, laps), laps[8]);
    EXPECT_FALSE(axis_grid_color(10, laps));
    EXPECT_FALSE(axis_grid_color(255, laps));
}

TEST(AxisValueRange, ValuesAreDrawnOnlyWithTheFullGrid) {
    AxisSettings settings = automatic();
    settings.axis_values = true;
    EXPECT_FALSE(axis_label_placement(settings, 0)) << "no grid";
    settings.show_grid = ShowAxisGrid::ShowZeroline;
    EXPECT_FALSE(axis_label_placement(settings, 0));

    // Position 0 gets the leading labels; later axes stack, counted again from zero, so position 2
    // has stack index 1.
    settings.show_grid = ShowAxisGrid::ShowGrid;
    EXPECT_TRUE(std::holds_alternative<LeadingLabels>(*axis_label_placement(settings, 0)));
    EXPECT_EQ(std::get<StackedLabels>(*axis_label_placement(settings, 1)).index, 0U);
    EXPECT_EQ(std::get<StackedLabels>(*axis_label_placement(settings, 2)).index, 1U);

    settings.axis_values = false;
    EXPECT_FALSE(axis_label_placement(settings, 1));
}

TEST(AxisValueRange, ThePlotChartMapsTheRangeOntoTheAreaWithLargerValuesHigher) {
    AxisSettings settings = manual(1, 100, true);
    settings.step = 5.0;
    settings.show_grid = ShowAxisGrid::ShowGrid;
    // The range is drawn as passed, without a further margin, so 100 lands exactly on the top
    // edge. On the logarithmic scale 10 is halfway between 1 and 100: 20 + 200 / 2 = 120.
    const AxisChart chart =
        plot_axis_chart(settings, {1, 100}, {.top = 20, .bottom = 220}, 0, std::nullopt,
                        {{.label = "pit", .value = 10, .color = {}}});
    EXPECT_FLOAT_EQ(chart.scale.to_screen(100), 20);
    EXPECT_FLOAT_EQ(chart.scale.to_screen(10), 120);
    EXPECT_TRUE(chart.logarithmic_ticks);
    EXPECT_EQ(chart.step, 5.0);
    EXPECT_EQ(chart.orientation, AxisOrientation::Vertical);
    ASSERT_EQ(chart.reference_lines.size(), 1U);
    EXPECT_EQ(chart.reference_lines[0].label.str(), "pit");
}

}  // namespace
}  // namespace kelvanor::desk::axis
