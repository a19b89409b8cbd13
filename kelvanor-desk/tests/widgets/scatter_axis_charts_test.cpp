// The scatter's axis charts as worked out by hand: where each axis's values go, the grid colour
// of each palette index, and which reference lines an axis can place in its channel's unit.

#include <gtest/gtest.h>

#include <array>
#include <variant>

#include "kelvanor-desk/widgets/scatter_axis_charts.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/design/token_sets.hpp"

namespace kelvanor::desk::widgets {
namespace {

using application::records::plot::AxisReferenceLine;
using application::records::plot::AxisSettings;
using application::records::plot::ShowAxisGrid;
using telemetry::ConcreteUnit;

// Nine colours that differ only in hue, from 0.0 to 0.8, so that a palette index off by one yields
// a colour that compares unequal.
const std::array<kui::Hsla, 9> lap_colors = [] {
    std::array<kui::Hsla, 9> colors{};
    for (std::size_t i = 0; i < colors.size(); ++i)
        colors[i] = kui::Hsla{static_cast<float>(i) / 10.0F, 0.5F, 0.5F, 1.0F};
    return colors;
}();

ScatterChartSettings settings_of(AxisSettings axis, std::optional<ConcreteUnit> unit = {}) {
    return scatter_chart_settings(axis, unit, lap_colors);
}

// Values are switched on whatever the grid setting is, so in the tests the grid setting alone
// decides whether labels are placed.
AxisSettings with_values(std::optional<ShowAxisGrid> grid) {
    AxisSettings axis;
    axis.axis_values = true;
    axis.show_grid = grid;
    return axis;
}

TEST(ScatterAxisCharts, ValuesOnlyWithTheFullGridAndFurtherYAxesStackAtTheRight) {
    // The area runs from 10 to 210 across and from 20 to 120 down; the screen positions expected
    // below follow from these edges.
    const kui::Bounds area{{10, 20}, {200, 100}};
    // Both settings are named locals because the axes below hold pointers to them, so they must
    // live at least until the charts are made.
    const ScatterChartSettings zero_line = settings_of(with_values(ShowAxisGrid::ShowZeroline));
    const ScatterChartSettings full = settings_of(with_values(ShowAxisGrid::ShowGrid));
    const ScatterChartAxis x{.range = {-1, 1}, .settings = &zero_line};
    const std::array<ScatterChartAxis, 3> y{
        {{.range = {0, 10}, .settings = &full},
         {.range = {0, 5}, .settings = &full},
         {.range = {1, 100}, .logarithmic = true, .settings = &full}}};
    const auto charts = scatter_axis_charts(x, y, area);
    // The X axis comes first and the Y axes follow in the order given, so charts[i] belongs to y[i
    // - 1].
    ASSERT_EQ(charts.size(), 4u);
    EXPECT_FALSE(charts[0].label_placement) << "a zero line draws no values";
    EXPECT_EQ(charts[0].orientation, axis::AxisOrientation::Horizontal);
    // Zero is halfway through -1 to 1, so it lands at 10 + 200 / 2 = 110.
    EXPECT_FLOAT_EQ(charts[0].scale.to_screen(0.0), 110.0F);
    ASSERT_TRUE(charts[1].label_placement);
    EXPECT_TRUE(std::holds_alternative<axis::LeadingLabels>(*charts[1].label_placement));
    // The first Y axis keeps its labels at the leading side. The stack counts from zero after it:
    // charts[2] has index 0 and charts[3] has index 1.
    for (std::size_t i = 2; i < 4; ++i) {
        ASSERT_TRUE(charts[i].label_placement);
        const auto* stacked = std::get_if<axis::StackedLabels>(&*charts[i].label_placement);
        ASSERT_TRUE(stacked);
        EXPECT_EQ(stacked->index, i - 2);
    }
    // Larger values higher: the top of the area is the range's end.
    EXPECT_FLOAT_EQ(charts[1].scale.to_screen(10.0), 20.0F);
    // The flag comes from the axis and not from its settings: the linear Y axes share the same
    // settings object.
    EXPECT_TRUE(charts[3].logarithmic_ticks);
    EXPECT_FALSE(charts[0].logarithmic_ticks);
}

TEST(ScatterAxisCharts, GridColourComesFromTheLapColoursByIndex) {
    struct Case {
        std::uint64_t index;
        std::optional<kui::Hsla> color;
    };
    // Indices 1 to 9 choose lap_colors[index - 1]. Zero means no colour, and indices past the
    // palette give none either instead of wrapping round, which would turn 12 into lap_colors[2].
    const Case cases[] = {{0, std::nullopt},  {1, lap_colors[0]}, {3, lap_colors[2]},
                          {9, lap_colors[8]}, {10, std::nullopt}, {12, std::nullopt}};
    for (const auto& c : cases) {
        AxisSettings axis;
        axis.color_index = c.index;
        EXPECT_EQ(settings_of(axis).grid_color, c.color) << c.index;
    }
}

TEST(ScatterAxisCharts, ReferenceLinesArePlacedInTheChannelsUnitOrLeftOut) {
    namespace design = orsolt::ui::design;
    AxisSettings axis;
    // On an axis in m/s the plain 100 is taken as it stands, 36 km/h becomes 36 / 3.6 = 10, and
    // the bar line is dropped because a pressure has no place on a speed axis. The lines that
    // remain keep their order.
    axis.reference_lines = {
        AxisReferenceLine{.value = 100, .unit = std::nullopt, .label = "plain"},
        AxisReferenceLine{.value = 36, .unit = "km/h", .label = "converted", .color_index = 4},
        AxisReferenceLine{.value = 3, .unit = "bar", .label = "other kind"},
    };
    const auto in_mps = settings_of(axis, ConcreteUnit::parse("m/s"));
    ASSERT_EQ(in_mps.reference_lines.size(), 2u);
    EXPECT_EQ(in_mps.reference_lines[0].label.view(), "plain");
    EXPECT_DOUBLE_EQ(in_mps.reference_lines[0].value, 100);
    EXPECT_EQ(in_mps.reference_lines[0].color, design::design_color("support"));
    EXPECT_EQ(in_mps.reference_lines[1].label.view(), "converted");
    EXPECT_NEAR(in_mps.reference_lines[1].value, 10, 1e-9);
    // A reference line's index counts from zero and looks into the design's own lap colours. The
    // grid's index counts from one and looks into the palette passed in, so the two must not be
    // exchanged.
    EXPECT_EQ(in_mps.reference_lines[1].color, design::design_lap_colors()[4]);

    // No drawn lap has the channel: only the lines without a unit keep their place.
    axis.reference_lines.push_back(AxisReferenceLine{.value = 7, .unit = "", .label = "empty"});
    const auto without_unit = settings_of(axis);
    // An empty unit string counts as no unit. The km/h line now goes too, since there is no axis
    // unit to convert it to.
    ASSERT_EQ(without_unit.reference_lines.size(), 2u);
    EXPECT_EQ(without_unit.reference_lines[0].label.view(), "plain");
    EXPECT_EQ(without_unit.reference_lines[1].label.view(), "empty");
}

// A line's unit is the exact symbol of a unit of the axis's kind: no other spelling of it, and
// a symbol two kinds share is read as the axis's kind.
TEST(ScatterAxisCharts, AReferenceLinesUnitIsASymbolOfTheAxisKind) {
    using telemetry::AccelerationUnit;
    using telemetry::SpeedUnit;
    using telemetry::TemperatureUnit;
    using telemetry::WeightUnit;
    struct Case {
        const char* name;
        const char* unit;
        ConcreteUnit axis;
        // Empty when the line must be left out, otherwise its position in the axis's unit.
        std::optional<double> value;
    };
    // Each case places a line at 100. The symbol "g" gives 0.1 on the kilogram axis, as grams, but
    // 980.665 on the acceleration axis, as multiples of standard gravity.
    const Case cases[] = {
        {"°C on a °F axis", "°C", ConcreteUnit(TemperatureUnit::Fahrenheit), 212},
        {"°F on a °C axis", "°F", ConcreteUnit(TemperatureUnit::Celsius), (100.0 - 32) * 5 / 9},
        {"grams on a kilogram axis", "g", ConcreteUnit(WeightUnit::Kilograms), 0.1},
        {"g on a metres per second squared axis", "g",
         ConcreteUnit(AccelerationUnit::MetersPerSecondSquared), 100 * 9.80665},
        {"another spelling of km/h", "kph", ConcreteUnit(SpeedUnit::MetersPerSecond), std::nullopt},
        {"another case of g", "G", ConcreteUnit(AccelerationUnit::GForce), std::nullopt},
    };
    for (const Case& c : cases) {
        AxisSettings axis;
        axis.reference_lines = {AxisReferenceLine{.value = 100, .unit = c.unit, .label = "L"}};
        const auto lines = settings_of(axis, c.axis).reference_lines;
        // This has to be an ASSERT: with no line returned, reading lines[0] below would be out of
        // bounds.
        ASSERT_EQ(lines.size(), c.value ? 1u : 0u) << c.name;
        if (c.value) {
            EXPECT_NEAR(lines[0].value, *c.value, 1e-6) << c.name;
        }
    }
}

}  // namespace
}  // namespace kelvanor::desk::widgets
