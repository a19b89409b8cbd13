/*
 * Builds the default settings of each widget kind. A member that an initialiser does not name
 * keeps the default of its own declaration or, lacking one, is value-initialised. The numbers have
 * to lie inside the ranges that the settings schemas publish.
 */
#include "kelvanor-application/records/widgets/widget_setting_defaults.hpp"

namespace kelvanor::application::records::widgets {

ValueSettings default_value_settings() {
    return {.name = "Value", .aggregation = {AggregationKind::current}};
}

TableConfiguration default_table_settings() {
    return {.name = "Table"};
}

// The 20 buckets lie within the published 1 to 512.
HistogramSettings default_histogram_settings() {
    return {.name = "Histogram", .value_max = 1.0, .buckets = 20, .show_x_axis_values = true};
}

ScatterSettings default_scatter_settings() {
    ScatterSettings settings{.name = "Scatter",
                             .x_max = 1.0,
                             .y_max = 1.0,
                             .show_grid = plot::ShowAxisGrid::ShowGrid,
                             .point_opacity = 0.5F,
                             .point_radius = 1.5F,
                             .current_radius = 5.0F};
    // The same axis as default_scatter_x_axis builds. No Y axis is set here.
    settings.x_axis = plot::AxisSettings{.name = "", .show_grid = plot::ShowAxisGrid::ShowGrid};
    return settings;
}

TrackMapSettings default_track_map_settings() {
    return {.name = "Track Map",
            .channel_layout = TrackMapChannelLayout::multiple,
            .value_max = 1.0,
            .show_legend = true,
            .channel_line_width = 6.0F};
}

// Set outright because the fallback of ColorBy is "lap".
StintSettings default_stint_settings() {
    return {.name = "Stint", .color_by = ColorBy::outing};
}

EventsSettings default_events_settings() {
    return {};
}

}  // namespace kelvanor::application::records::widgets
