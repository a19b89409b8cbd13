// The scatter settings panel's decisions: the Y axis tab labels, where the selection goes when
// an axis is removed, and the checks a changed form passes before the widget takes it.

#include <gtest/gtest.h>

#include "kelvanor-desk/widgets/scatter_settings_view.hpp"

namespace kelvanor::desk::widgets {
namespace {

TEST(ScatterYAxisLabel, UsesTheTrimmedNameOrTheAxisNumber) {
    EXPECT_EQ(scatter_y_axis_label("", 0), "Y axis 1");
    EXPECT_EQ(scatter_y_axis_label("   ", 2), "Y axis 3");
    EXPECT_EQ(scatter_y_axis_label("  Lateral G \t", 1), "Lateral G");
}

TEST(ScatterSettingsSelection, MovesBackWhenTheRemovedAxisWasAtOrBeforeIt) {
    struct Case {
        std::size_t selected, removed, expected;
    };
    // Three axes: the third selected and removed -> the second; the first removed -> index 1 (the
    // same axis as before); the first selected stays whatever is removed after it.
    const Case cases[] = {{2, 2, 1}, {2, 0, 1}, {0, 2, 0}, {0, 0, 0}, {1, 2, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(selection_after_removal(c.selected, c.removed), c.expected)
            << c.selected << " after removing " << c.removed;
}

TEST(ScatterSettingsChecks, RefuseStylingOutsideTheSlidersAndALogarithmicXAxis) {
    const auto message = [](const SavedScatterWidget& form) -> std::string {
        const auto checked = check_scatter_form(form);
        return checked ? "" : checked.error().message;
    };
    SavedScatterWidget form;
    form.x_axis = application::records::plot::AxisSettings{};
    form.y_axes.resize(1);
    EXPECT_EQ(message(form), "");
    const char* styling = "Point styling is outside the native control range.";
    for (float opacity : {0.019F, 1.01F}) {
        auto changed = form;
        changed.point_opacity = opacity;
        EXPECT_EQ(message(changed), styling) << opacity;
    }
    for (float radius : {0.5F, 3.25F}) {
        auto changed = form;
        changed.point_radius = radius;
        EXPECT_EQ(message(changed), "") << radius;
    }
    auto wide = form;
    wide.point_radius = 3.26F;
    EXPECT_EQ(message(wide), styling);
    auto current = form;
    current.current_radius = 6.51F;
    EXPECT_EQ(message(current), styling);
    auto logarithmic = form;
    logarithmic.x_axis->logarithmic = true;
    logarithmic.x_axis->min_auto = false;
    logarithmic.x_axis->min = 1;
    logarithmic.x_axis->max = 10;
    EXPECT_EQ(message(logarithmic), "The X axis of a scatter is not logarithmic.");
    auto five = form;
    five.y_axes.resize(5);
    EXPECT_EQ(message(five), "A scatter has at most four Y axes.");
    auto label = form;
    label.name = std::string("a\x01", 2);
    EXPECT_EQ(message(label),
              "Widget labels must be at most 256 bytes without control characters.");
}

}  // namespace
}  // namespace kelvanor::desk::widgets
