/*
 * Checks the rules an axis keeps for its settings and reference lines when it is restored, edited
 * as a whole or edited line by line. Restoring repairs or drops some bad values and lets others
 * through, while an edit is either taken whole or refused with a message that leaves the axis
 * unchanged. Edits follow one path: copy the settings out, change the copy, hand it back to
 * apply_settings, whose flag decides whether the structure callback runs. The operations on single
 * lines work by index and announce their own changes.
 */
#include "kelvanor-desk/axis/telemetry_plot_axis.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kelvanor::desk::axis {
namespace {

using telemetry::ConcreteUnit;
using telemetry::SpeedUnit;

// The messages are compared in full, so rewording one in the code means changing it here. This one
// also answers for an axis name that is too long.
const std::string label_message =
    "Axis labels must be at most 256 bytes without control characters.";
const std::string index_message = "There is no reference line at that index.";
const std::string limit_message = "An axis has at most 16 reference lines.";

AxisReferenceLine line_at_value(double value, std::string label = {}) {
    return {.value = value, .unit = {}, .label = std::move(label), .color_index = {}};
}

PersistedTelemetryPlotAxis saved_axis() {
    PersistedTelemetryPlotAxis saved;
    saved.name = "Speed";
    saved.min = 0;
    saved.max = 100;
    return saved;
}

// Line i has the value i, so after a removal or a refused edit the values show which lines are
// left. The check is EXPECT because ASSERT cannot be used in a function that returns a value.
TelemetryPlotAxis axis_with_lines(std::size_t count) {
    TelemetryPlotAxis axis("Speed");
    AxisSettings settings = axis.settings();
    for (std::size_t i = 0; i < count; ++i)
        settings.reference_lines.push_back(line_at_value(static_cast<double>(i)));
    EXPECT_TRUE(axis.apply_settings(settings, false));
    return axis;
}

TEST(TelemetryPlotAxis, ANewAxisHasTheDefaultSettingsAndAFreshId) {
    const TelemetryPlotAxis a("Axis 1");
    const TelemetryPlotAxis b("Axis 1");
    EXPECT_EQ(a.settings(), AxisSettings{});
    EXPECT_NE(a.id(), b.id());
    EXPECT_FALSE(a.id().is_nil());
}

TEST(TelemetryPlotAxis, RestoringRepairsLogarithmicLimitsOnly) {
    struct Case {
        const char* name;
        bool logarithmic;
        double min, max;
        double restored_min, restored_max;
    };
    // A logarithmic low that is not a positive number becomes 0.1, and a high not above the low
    // becomes ten times it: 0 and 0 give 0.1 and 1, while 5 and 2 give 5 and 50. A linear axis
    // keeps its limits reversed.
    const Case cases[] = {
        {"log from zero to zero", true, 0, 0, 0.1, 1.0},
        {"log max below min", true, 5, 2, 5, 50},
        {"log limits in order", true, 2, 100, 2, 100},
        {"log min not a number", true, std::nan(""), 3, 0.1, 3},
        {"linear max below min", false, 5, 2, 5, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PersistedTelemetryPlotAxis saved = saved_axis();
        saved.logarithmic = c.logarithmic;
        saved.min = c.min;
        saved.max = c.max;
        const AxisSettings settings = TelemetryPlotAxis::from_persisted(saved).settings();
        EXPECT_DOUBLE_EQ(settings.min, c.restored_min);
        EXPECT_DOUBLE_EQ(settings.max, c.restored_max);
    }
}

TEST(TelemetryPlotAxis, RestoringDropsAnInvalidStepAndInvalidOrSurplusLines) {
    PersistedTelemetryPlotAxis saved = saved_axis();
    saved.step = 0.0;
    for (int i = 0; i < 20; ++i)
        saved.reference_lines.push_back(line_at_value(i));
    saved.reference_lines[2].value = std::nan("");
    const TelemetryPlotAxis axis = TelemetryPlotAxis::from_persisted(saved);
    const AxisSettings settings = axis.settings();
    EXPECT_FALSE(settings.step);
    ASSERT_EQ(settings.reference_lines.size(), 16U);
    EXPECT_EQ(settings.reference_lines[1].value, 1);
    EXPECT_EQ(settings.reference_lines[2].value, 3) << "the invalid line is dropped";
    EXPECT_EQ(settings.reference_lines[15].value, 16);
    EXPECT_EQ(axis.to_persisted().id, saved.id);
}

TEST(TelemetryPlotAxis, ApplyingRefusedSettingsLeavesTheAxisAsItWas) {
    TelemetryPlotAxis axis("Speed");
    int structure_changes = 0;
    axis.set_on_structure_changed([&] { ++structure_changes; });

    // Applying unchanged settings still announces, since the callback follows the flag and not a
    // comparison with the old settings.
    EXPECT_TRUE(axis.apply_settings(axis.settings(), true));
    EXPECT_EQ(structure_changes, 1);

    AxisSettings long_label = axis.settings();
    // One byte over the limit of 256.
    long_label.name = std::string(257, 'a');
    auto refused = axis.apply_settings(long_label, true);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, label_message);
    EXPECT_EQ(axis.settings().name, "Speed");
    EXPECT_EQ(structure_changes, 1);

    AxisSettings quiet = axis.settings();
    quiet.axis_values = true;
    EXPECT_TRUE(axis.apply_settings(quiet, false));
    EXPECT_TRUE(axis.settings().axis_values);
    EXPECT_EQ(structure_changes, 1) << "no announcement asked for";
}

TEST(TelemetryPlotAxis, ASavedLabelTooLongIsKeptButCannotBeAppliedAgain) {
    PersistedTelemetryPlotAxis saved = saved_axis();
    saved.name = std::string(300, 'x');
    TelemetryPlotAxis axis = TelemetryPlotAxis::from_persisted(saved);
    // Restoring does not check the name's length but applying does, so even settings handed back
    // untouched are refused while the long name is in them.
    auto round_trip = axis.apply_settings(axis.settings(), false);
    ASSERT_FALSE(round_trip);
    EXPECT_EQ(round_trip.error().message, label_message);
    EXPECT_EQ(axis.settings().name.size(), 300U);
}

// The settings checks alone decide: an index the ten-entry palette cannot show is still a valid
// setting (the axis paints with its default colour), and only one past the checks' limit is
// refused.
TEST(TelemetryPlotAxis, AColourIndexPastThePaletteIsKeptAndAppliedUpToTheChecksLimit) {
    PersistedTelemetryPlotAxis saved = saved_axis();
    saved.color_index = 12;
    TelemetryPlotAxis axis = TelemetryPlotAxis::from_persisted(saved);
    EXPECT_EQ(axis.to_persisted().color_index, 12U) << "written back unchanged";

    AxisSettings change = axis.settings();
    change.name = "Renamed";
    EXPECT_TRUE(axis.apply_settings(change, false)) << "an edit of a restored axis";
    for (std::uint64_t index : {9U, 10U, 255U}) {
        change.color_index = index;
        EXPECT_TRUE(axis.apply_settings(change, false)) << index;
        EXPECT_EQ(axis.settings().color_index, index);
    }
    change.color_index = 256;
    auto refused = axis.apply_settings(change, false);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "Color index exceeds palette capacity.");
    // 255 is what the last pass of the loop applied.
    EXPECT_EQ(axis.settings().color_index, 255U) << "left as it was";
}

TEST(AxisReferenceLines, AddingTakesTheDisplayUnitAndReturnsTheNewIndex) {
    TelemetryPlotAxis empty("Speed");
    EXPECT_EQ(empty.add_reference_line(0.0, std::nullopt), 0U);
    EXPECT_FALSE(empty.settings().reference_lines[0].unit);

    TelemetryPlotAxis three = axis_with_lines(3);
    // The new index equals the number of lines before the call, and the unit is stored as its
    // text.
    EXPECT_EQ(three.add_reference_line(120, ConcreteUnit(SpeedUnit::KilometersPerHour)), 3U);
    EXPECT_EQ(three.settings().reference_lines[3].unit, "km/h");

    TelemetryPlotAxis full = axis_with_lines(16);
    // The value is invalid as well, so the message shows which check runs first.
    auto refused = full.add_reference_line(std::nan(""), std::nullopt);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, limit_message) << "the limit is checked first";
    EXPECT_EQ(full.settings().reference_lines.size(), 16U);
}

TEST(AxisReferenceLines, OperationsByIndexRefuseMissingLinesAndInvalidOnes) {
    TelemetryPlotAxis axis = axis_with_lines(3);
    int structure_changes = 0;
    axis.set_on_structure_changed([&] { ++structure_changes; });

    // With three lines, 3 is the first index past the end.
    EXPECT_EQ(axis.replace_reference_line(3, line_at_value(1)).error().message, index_message);
    EXPECT_EQ(axis.remove_reference_line(3).error().message, index_message);
    EXPECT_EQ(axis.set_reference_line_label(7, "x").error().message, index_message);
    auto bad = axis.replace_reference_line(1, line_at_value(std::nan("")));
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().message, "A reference line's value must be finite.");
    // Line colours count from 0, so 8 is the last one allowed. This differs from axis_grid_color,
    // where 1 to 9 select the lap colours and 0 selects none.
    EXPECT_EQ(axis.set_reference_line_color(0, 9).error().message,
              "A reference line's color is one of the nine lap colors (0-8), or null for grey.");
    EXPECT_EQ(axis.settings().reference_lines[1].value, 1) << "the old line stays";
    // None of the refused calls above may announce a change.
    EXPECT_EQ(structure_changes, 0);

    // Removing a line moves the later ones down, so an index held from before the call now points
    // at a different line.
    ASSERT_TRUE(axis.remove_reference_line(0));
    ASSERT_EQ(axis.settings().reference_lines.size(), 2U);
    EXPECT_EQ(axis.settings().reference_lines[0].value, 1);
    EXPECT_EQ(axis.settings().reference_lines[1].value, 2);
    EXPECT_EQ(structure_changes, 1);
}

TEST(AxisReferenceLines, SettersChangeOneFieldAndAnEditedValueTakesTheShownUnit) {
    TelemetryPlotAxis axis("Speed");
    ASSERT_TRUE(axis.add_reference_line(100, ConcreteUnit(SpeedUnit::KilometersPerHour)));
    ASSERT_TRUE(axis.set_reference_line_label(0, "pit"));
    ASSERT_TRUE(axis.set_reference_line_color(0, 4));
    // The number is stored as given and not converted from the old unit: 100 km/h becomes 60 mph.
    // Label and colour are set beforehand so that the checks below would notice if editing the
    // value reset them.
    ASSERT_TRUE(axis.set_reference_line_value(0, 60, ConcreteUnit(SpeedUnit::MilesPerHour)));
    const AxisReferenceLine line = axis.settings().reference_lines[0];
    EXPECT_EQ(line.value, 60);
    EXPECT_EQ(line.unit, "mph");
    EXPECT_EQ(line.label, "pit");
    EXPECT_EQ(line.color_index, 4U);
}

}  // namespace
}  // namespace kelvanor::desk::axis
