/*
 * Checks the widths that the unit and channel columns need for their longest label, with a
 * measuring function passed in so that no font is involved.
 */
#include "kelvanor-desk/files_panel/configure_channel_widths.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

// One pixel per byte, so the widest label is the longest text.
const LabelWidth bytes = [](std::string_view label) { return static_cast<double>(label.size()); };

// The first argument is a lower bound: it is returned as is when no unit is offered or when each
// label is narrower, as with 100 against 13.
TEST(ConfigureChannelWidths, UnitColumnTakesTheWidestUnitLabelOfTheOfferedKinds) {
    EXPECT_EQ(widest_unit_label(40, {}, bytes), 40);
    const telemetry::CanonicalUnit percentage[] = {telemetry::CanonicalUnit::Percentage};
    EXPECT_EQ(widest_unit_label(0, percentage, bytes), 13);  // "Unit fraction"
    const telemetry::CanonicalUnit none[] = {telemetry::CanonicalUnit::None};
    EXPECT_EQ(widest_unit_label(0, none, bytes), 4);  // "None"
    EXPECT_EQ(widest_unit_label(100, percentage, bytes), 100);
}

// Source and channel are joined by " / ", giving 3 + 3 + 14 = 20 bytes. The unassigned "rpm" adds
// no label.
TEST(ConfigureChannelWidths, ChannelColumnTakesTheWidestAssignedChannel) {
    const ChannelAssignments assignments{
        {"speed", std::pair<std::string, std::string>{"GPS", "Speed"}},
        {"rpm", std::nullopt},
        {"brake", std::pair<std::string, std::string>{"ECU", "Brake pressure"}}};
    EXPECT_EQ(widest_mapped_channel_label(0, assignments, bytes), 20);  // "ECU / Brake pressure"
    EXPECT_EQ(widest_mapped_channel_label(50, assignments, bytes), 50);
}

}  // namespace
}  // namespace kelvanor::desk
