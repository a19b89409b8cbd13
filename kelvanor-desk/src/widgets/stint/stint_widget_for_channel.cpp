/*
 * Builds a persisted stint widget holding one axis with one channel, averaged by mean and coloured
 * by outing. The pieces are filled from the inside out, since each is moved into its parent: trace
 * into axis, axis into stint, stint into the returned record.
 */
#include "kelvanor-desk/widgets/stint/stint_widget_for_channel.hpp"

#include <algorithm>
#include <cmath>

namespace kelvanor::desk {

namespace widgets = application::records::widgets;

application::records::workspace_document::PersistedTelemetryWidget stint_widget_of_channel(
    std::string name, widgets::StintShow show,
    application::records::plot::PersistedTelemetryPlotChannel trace, std::string axis_name) {
    constexpr float min_point_radius = 0.5F;
    constexpr float max_point_radius = 8.0F;
    constexpr float default_point_radius = 1.5F;
    // Finiteness is tested first because clamp would let NaN through and turn infinity into a
    // bound. So 0.2 becomes 0.5 and 12 becomes 8, while NaN or infinity becomes 1.5.
    trace.point_radius = std::isfinite(trace.point_radius)
                             ? std::clamp(trace.point_radius, min_point_radius, max_point_radius)
                             : default_point_radius;
    widgets::PersistedStintWidget stint;
    stint.width = 1.0F;
    stint.name = std::move(name);
    stint.show = show;
    stint.color_by = widgets::ColorBy::outing;
    widgets::PersistedStintAxis axis;
    axis.axis.name = std::move(axis_name);
    axis.axis.axis_values = true;
    axis.axis.show_grid = application::records::plot::ShowAxisGrid::ShowGrid;
    axis.channels.push_back(
        {.channel = std::move(trace), .value = {widgets::AggregationKind::mean}});
    stint.axes.push_back(std::move(axis));
    return {.value = std::move(stint)};
}

}  // namespace kelvanor::desk
