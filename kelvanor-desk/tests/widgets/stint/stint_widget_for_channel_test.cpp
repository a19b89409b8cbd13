/*
 * Builds a stint widget around one plot channel for several point radii and checks the radius the
 * widget ends up with, along with its axis name.
 */
#include "kelvanor-desk/widgets/stint/stint_widget_for_channel.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace kelvanor::desk {
namespace {

namespace widgets = application::records::widgets;

// The result refers into the argument, so the widget must outlive it; std::get throws if another
// type is held.
const widgets::PersistedStintWidget& stint_of(
    const application::records::workspace_document::PersistedTelemetryWidget& widget) {
    return std::get<widgets::PersistedStintWidget>(widget.value);
}

// The trace keeps a point radius the widget can draw.
TEST(StintWidgetForChannel, ThePointRadiusIsKeptWithinItsBounds) {
    // Finite radii are clamped to 0.5 through 8, so 20 becomes 8, while NaN and infinity both fall
    // back to 1.5.
    const std::vector<std::pair<float, float>> cases{
        {0.1F, 0.5F},
        {3.0F, 3.0F},
        {20.0F, 8.0F},
        {std::numeric_limits<float>::quiet_NaN(), 1.5F},
        {std::numeric_limits<float>::infinity(), 1.5F}};
    for (const auto& [given, kept] : cases) {
        application::records::plot::PersistedTelemetryPlotChannel trace;
        trace.point_radius = given;
        const auto widget = stint_widget_of_channel("w", widgets::StintShow::trace, trace, "Speed");
        EXPECT_FLOAT_EQ(stint_of(widget).axes.at(0).channels.at(0).channel.point_radius, kept)
            << given;
        EXPECT_EQ(stint_of(widget).axes.at(0).axis.name, "Speed");
    }
}

}  // namespace
}  // namespace kelvanor::desk
