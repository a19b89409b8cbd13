/*
 * Checks how a scatter axis gets its range: automatic bounds pad the data, manual bounds are taken
 * as given, and unusable combinations fall back to 0 to 1, or 0.1 to 1 on a logarithmic axis.
 * Legend labels are checked as well.
 */
#include "kelvanor-desk/widgets/scatter/scatter_axis_range.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace kelvanor::desk {
namespace {

TEST(ScatterAxisRange, AutomaticManualAndFallbackRanges) {
    // Five percent of the logarithmic span from 10 to 1000, which is the logarithm of 100.
    const double decade_margin = 0.05 * std::log(100.0);
    struct Case {
        const char* name;
        ScatterRangeSettings settings;
        std::optional<DataRange> data;
        DataRange range;
    };
    const ScatterRangeSettings linear{};
    const ScatterRangeSettings log{.logarithmic = true};
    // A span of 10 gains 0.5 at each end. A single value is padded by five percent of itself, so 5
    // gives 0.25, while zero uses a fixed 0.05. On a logarithmic axis a single value gets half a
    // decade each way. Zero has no logarithm, so a manual minimum of 0 leads to the fallback even
    // though data exists.
    const Case cases[] = {
        {"one value", linear, DataRange{5, 5}, {4.75, 5.25}},
        {"all zero", linear, DataRange{0, 0}, {-0.05, 0.05}},
        {"a span", linear, DataRange{0, 10}, {-0.5, 10.5}},
        {"no data", linear, std::nullopt, {0, 1}},
        {"no data, logarithmic", log, std::nullopt, {0.1, 1}},
        {"decades",
         log,
         DataRange{10, 1000},
         {std::exp(std::log(10.0) - decade_margin), std::exp(std::log(1000.0) + decade_margin)}},
        {"one value, logarithmic",
         log,
         DataRange{10, 10},
         {10 / std::sqrt(10.0), 10 * std::sqrt(10.0)}},
        {"manual minimum 0, logarithmic",
         {.manual_min = 0, .auto_min = false, .logarithmic = true},
         DataRange{10, 1000},
         {0.1, 1}},
        {"manual bounds crossed",
         {.manual_min = 5, .manual_max = 2, .auto_min = false, .auto_max = false},
         std::nullopt,
         {0, 1}},
        {"manual bounds crossed, logarithmic",
         {.manual_min = 5,
          .manual_max = 2,
          .auto_min = false,
          .auto_max = false,
          .logarithmic = true},
         std::nullopt,
         {0.1, 1}},
        {"manual bounds without data",
         {.manual_min = -3, .manual_max = 4, .auto_min = false, .auto_max = false},
         std::nullopt,
         {-3, 4}},
    };
    for (const Case& c : cases) {
        const DataRange range = scatter_axis_range(c.settings, c.data);
        // The tolerance absorbs rounding in the logarithms and exponentials.
        EXPECT_NEAR(range.low, c.range.low, 1e-9) << c.name;
        EXPECT_NEAR(range.high, c.range.high, 1e-9) << c.name;
    }
}

TEST(ScatterLegend, Labels) {
    // A custom name is trimmed and wins over the channel name.
    EXPECT_EQ(scatter_legend_label("  Grip  ", "Chassis / G lat", "g", 0, 0), "Grip (g)");
    // A name of blanks counts as no name, and an empty unit adds no parentheses.
    EXPECT_EQ(scatter_legend_label(" ", "Chassis / G lat", "", 0, 1), "Chassis / G lat");
    // With neither name the label is a number counted from one, so index 4 gives 5.
    EXPECT_EQ(scatter_legend_label("", std::nullopt, "", 0, 4), "Y axis 5");
}

}  // namespace
}  // namespace kelvanor::desk
