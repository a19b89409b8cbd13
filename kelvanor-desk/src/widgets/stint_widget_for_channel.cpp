/*
 * Builds a persisted stint widget that shows the mean of one channel on a single axis.
 * stint_widget_for_channel is the full path from a picked channel: it returns nothing when there
 * is no channel or the channel needs bindings, otherwise names the widget and hands a fresh trace
 * to stint_widget_of_channel, which also serves callers with a trace of their own.
 */
#include "kelvanor-desk/widgets/stint_widget_for_channel.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "telemetry-lib/scripting/channels/scripted_math_channel.hpp"

namespace kelvanor::desk {

namespace widgets = application::records::widgets;

// True for scripted math whose input context exists and is non-empty; a channel missing any link
// of that chain needs no bindings.
bool channel_needs_bindings(const telemetry::scripting::Channel& channel) {
    const auto* math = channel.math();
    const auto* scripted = math ? math->scripted_channel() : nullptr;
    return scripted != nullptr && scripted->input_context && !scripted->input_context->empty();
}

std::string stint_widget_name(const ChannelHolderChoice& choice) {
    // A host name made of blanks counts as unnamed. The unsigned char parameter matters because
    // std::isspace is undefined for negative values other than EOF.
    const bool named = std::any_of(choice.host_name.begin(), choice.host_name.end(),
                                   [](unsigned char c) { return std::isspace(c) == 0; });
    if (named)
        return choice.host_name;  // as the host spells it, untrimmed
    if (choice.channel)
        if (const auto* recorded = choice.channel->extra())
            return recorded->system + " / " + recorded->name;
    return choice.label;
}

application::records::workspace_document::PersistedTelemetryWidget stint_widget_of_channel(
    std::string name, widgets::StintShow show,
    application::records::plot::PersistedTelemetryPlotChannel trace, std::string axis_name) {
    constexpr float min_point_radius = 0.5F;
    constexpr float max_point_radius = 8.0F;
    constexpr float default_point_radius = 1.5F;
    // NaN compares false against both bounds, so clamping can't repair it, and non-finite radii
    // take the default. 0.1 becomes 0.5, 20 becomes 8, and infinity becomes 1.5 rather than 8.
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

std::optional<application::records::workspace_document::PersistedTelemetryWidget>
stint_widget_for_channel(const ChannelHolderChoice& choice, widgets::StintShow show) {
    if (!choice.channel || channel_needs_bindings(*choice.channel))
        return std::nullopt;
    application::records::plot::PersistedTelemetryPlotChannel trace;
    trace.channel = choice.channel;
    return stint_widget_of_channel(stint_widget_name(choice), show, std::move(trace), choice.label);
}

}  // namespace kelvanor::desk
