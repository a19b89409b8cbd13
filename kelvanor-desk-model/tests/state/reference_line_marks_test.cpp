/*
 * Converts a reference line into the unit of its axis and picks its colour, or gives no mark when
 * the two units cannot be matched.
 */
#include "kelvanor-desk-model/state/reference_line_marks.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

TEST(ReferenceLineMarks, LinesAreShownInTheAxisUnitWithTheirColour) {
    const kui::Hsla support{0, 0, 0.5F, 1}, first{0.5F, 1, 0.5F, 1};
    // Valid colour indexes are 0 to 8, so the 12 used further down falls back to the support
    // colour.
    const std::vector<kui::Hsla> colors(9, first);
    using telemetry::ConcreteUnit;
    const ConcreteUnit mps = ConcreteUnit::parse("m/s");
    const ConcreteUnit bar = ConcreteUnit::parse("bar");
    application::records::plot::AxisReferenceLine line{
        .value = 36, .unit = "km/h", .label = "Pit", .color_index = 0};
    const auto converted = reference_line_marks(mps, line, colors, support);
    ASSERT_TRUE(converted);
    // 36 km/h is 36,000 m in 3,600 s, that is 10 m/s; the tolerance allows for rounding in the
    // conversion.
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
    // Without a unit the value is taken to be in the axis's own, so 36 stays 36 on the m/s axis.
    line.unit.reset();
    const auto own = reference_line_marks(mps, line, colors, support);
    ASSERT_TRUE(own);
    EXPECT_TRUE(reference_line_marks(std::nullopt, line, colors, support)) << "on any axis";
    EXPECT_EQ(own->value, 36);
    EXPECT_EQ(own->color, support) << "an index past the nine lap colours";
}

}  // namespace
}  // namespace kelvanor::desk
