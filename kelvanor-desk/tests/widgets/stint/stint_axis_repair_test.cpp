// A saved stint's axes as the widget is built from them: an axis out of range never fails the
// load, and what is repaired is only what fails its check.

#include "kelvanor-desk/widgets/stint/stint_axis_repair.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kelvanor-application/records/plot/axis_settings_checks.hpp"
#include "kelvanor-desk/page/telemetry_widget_row.hpp"
#include "support/test_app.hpp"

namespace kelvanor::desk {
namespace {

namespace plot = application::records::plot;
namespace wr = application::records::widgets;

plot::AxisSettings lines_axis(std::size_t count) {
    plot::AxisSettings axis;
    for (std::size_t i = 0; i < count; ++i)
        axis.reference_lines.push_back({.value = static_cast<double>(i), .label = "L"});
    return axis;
}

TEST(StintAxisRepair, RepairsOnlyWhatFailsItsCheck) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    for (const double step : {0.0, -1.0, inf, nan}) {
        plot::AxisSettings axis;
        axis.step = step;
        EXPECT_FALSE(repaired_stint_axis(axis).step) << step;
    }
    plot::AxisSettings stepped;
    stepped.step = 2.5;
    EXPECT_EQ(repaired_stint_axis(stepped), stepped) << "a valid axis is used unchanged";

    const plot::AxisSettings twenty = repaired_stint_axis(lines_axis(20));
    ASSERT_EQ(twenty.reference_lines.size(), plot::max_reference_lines);
    EXPECT_EQ(twenty.reference_lines.back().value, 15.0) << "the first sixteen are kept";
    plot::AxisSettings bad_line = lines_axis(2);
    bad_line.reference_lines[0].value = nan;
    const plot::AxisSettings kept = repaired_stint_axis(bad_line);
    ASSERT_EQ(kept.reference_lines.size(), 1U);
    EXPECT_EQ(kept.reference_lines[0].value, 1.0);

    // Manual limits out of order: automatic limits, the finite ones kept.
    plot::AxisSettings reversed;
    reversed.name = "Speed";
    reversed.min_auto = reversed.max_auto = false;
    reversed.min = 200.0;
    reversed.max = 100.0;
    const plot::AxisSettings automatic = repaired_stint_axis(reversed);
    EXPECT_TRUE(automatic.min_auto && automatic.max_auto);
    EXPECT_TRUE(plot::validate_axis_settings(automatic).has_value());
    EXPECT_EQ(automatic.name, "Speed");

    // A label the checks refuse: the default axis under the label cleaned and cut to 64.
    plot::AxisSettings labelled;
    labelled.name =
        "Sp\x01"
        "eed\xC2\x85" +
        std::string(80, 'x');
    labelled.axis_values = true;
    labelled.show_grid = plot::ShowAxisGrid::ShowGrid;
    const plot::AxisSettings fresh = repaired_stint_axis(labelled);
    EXPECT_TRUE(plot::validate_axis_settings(fresh).has_value());
    EXPECT_EQ(fresh.name, "Speed" + std::string(59, 'x'));
    EXPECT_FALSE(fresh.axis_values || fresh.show_grid) << "the default axis";
}

// A page's stint is built from its saved form with every axis repaired.
TEST(StintAxisRepair, AStintWidgetRestoresItsAxesRepaired) {
    wr::PersistedStintWidget stint;
    stint.name = "Stint";
    wr::PersistedStintAxis first;
    first.axis = lines_axis(20);
    first.axis.step = 0.0;
    stint.axes.push_back(first);
    const TelemetryWidget widget = TelemetryWidget::restored({stint}, kui::TestApp().app());
    const auto& restored = std::get<wr::PersistedStintWidget>(widget.saved.value);
    ASSERT_EQ(restored.axes.size(), 1U);
    EXPECT_FALSE(restored.axes[0].axis.step);
    EXPECT_EQ(restored.axes[0].axis.reference_lines.size(), plot::max_reference_lines);
}

}  // namespace
}  // namespace kelvanor::desk
