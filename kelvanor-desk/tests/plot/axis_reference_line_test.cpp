/*
 * Checks how a reference line is fitted to a plot's axis: its value is converted into the axis
 * unit, its colour is picked by index, and lines that cannot be converted are left out. The first
 * test covers the conversion alone, the second resolves a single line, and the third resolves a
 * whole list, where both steps and the dropping come together.
 */
#include "kelvanor-desk/plot/axis_reference_line.hpp"

#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/design/token_sets.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

using telemetry::ConcreteUnit;
using telemetry::PressureUnit;
using telemetry::SpeedUnit;

TEST(AxisReferenceLine, ValueIsConvertedIntoTheAxisUnitOrTheLineIsDropped) {
    struct Case {
        const char* name;
        std::optional<std::string> unit;
        std::optional<ConcreteUnit> axis;
        std::optional<double> value;
    };
    // Each case starts from 36, so 36 km/h becomes 10 m/s, 36 m/s becomes 129.6 km/h and 36 psi
    // becomes about 2.482 bar. A line without a unit is taken to be in the axis unit already and
    // keeps its 36; an empty string counts as no unit here.
    const Case cases[] = {
        {"km/h on an m/s axis", "km/h", ConcreteUnit(SpeedUnit::MetersPerSecond), 36.0 / 3.6},
        {"m/s on a km/h axis", "m/s", ConcreteUnit(SpeedUnit::KilometersPerHour), 36.0 * 3.6},
        {"the axis's own symbol", "km/h", ConcreteUnit(SpeedUnit::KilometersPerHour), 36.0},
        {"bar on a speed axis", "bar", ConcreteUnit(SpeedUnit::MetersPerSecond), std::nullopt},
        {"bar on an axis without a unit", "bar", std::nullopt, std::nullopt},
        {"bar on an axis of no known kind", "bar", ConcreteUnit::custom(), std::nullopt},
        {"psi on a bar axis", "psi", ConcreteUnit(PressureUnit::Bar), 36.0 * 0.0689475729},
        {"no unit on a speed axis", std::nullopt, ConcreteUnit(SpeedUnit::MetersPerSecond), 36.0},
        {"no unit on an axis without a unit", std::nullopt, std::nullopt, 36.0},
        {"an empty unit on an axis without a unit", "", std::nullopt, 36.0},
    };
    for (const Case& c : cases) {
        AxisReferenceLine line{.value = 36.0, .unit = c.unit, .label = "Limit", .color_index = {}};
        std::optional<double> got = reference_line_value_in_axis_unit(line, c.axis);
        // Must stop the test on a mismatch: the comparison below reads the expected value, which
        // is empty for a dropped line.
        ASSERT_EQ(got.has_value(), c.value.has_value()) << c.name;
        if (got) {
            EXPECT_NEAR(*got, *c.value, 1e-6) << c.name;
        }
    }
}

TEST(AxisReferenceLine, ColourIsTheIndexedLapColourOrTheSupportGrey) {
    namespace design = orsolt::ui::design;
    const std::vector<kui::Hsla> laps = design::design_lap_colors();
    // The cases below read laps[8], so the size is asserted first. It also makes index 8 the last
    // lap colour and 9 the first one past the end.
    ASSERT_EQ(laps.size(), 9u);
    const kui::Hsla support = design::design_color("support");
    struct Case {
        std::optional<std::size_t> index;
        kui::Hsla color;
    };
    const Case cases[] = {
        {0, laps[0]}, {8, laps[8]}, {9, support}, {200, support}, {std::nullopt, support}};
    for (const Case& c : cases) {
        AxisReferenceLine line{.value = 1, .unit = {}, .label = "L", .color_index = c.index};
        // With neither a unit on the line nor one on the axis there is nothing to convert, so the
        // line resolves for each index and only the colour varies.
        auto resolved = resolve_reference_line(line, std::nullopt);
        ASSERT_TRUE(resolved.has_value());
        EXPECT_EQ(resolved->color, c.color) << c.index.value_or(999);
        EXPECT_EQ(resolved->label.str(), "L");
    }
}

TEST(AxisReferenceLine, DroppedLinesLeaveTheOthersInTheirOrder) {
    const std::vector<AxisReferenceLine> lines = {
        {.value = 1, .unit = "km/h", .label = "a", .color_index = {}},
        {.value = 2, .unit = "bar", .label = "b", .color_index = {}},
        {.value = 3, .unit = {}, .label = "c", .color_index = {}},
        {.value = 4, .unit = "furlongs", .label = "d", .color_index = {}},
        {.value = 5, .unit = "m/s", .label = "e", .color_index = {}},
    };
    // Bar is a pressure and furlongs is not a speed symbol, so b and d drop out. The last line is
    // already in m/s and keeps its 5.
    auto resolved = resolve_reference_lines(lines, ConcreteUnit(SpeedUnit::MetersPerSecond));
    ASSERT_EQ(resolved.size(), 3u);
    EXPECT_EQ(resolved[0].label.str(), "a");
    EXPECT_EQ(resolved[1].label.str(), "c");
    EXPECT_EQ(resolved[2].label.str(), "e");
    EXPECT_EQ(resolved[2].value, 5);
}

}  // namespace
}  // namespace kelvanor::desk
