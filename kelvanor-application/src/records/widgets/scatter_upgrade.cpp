// The upgrade of the older scatter form, in which a scatter's axes could be
// given by single channels and widget-level range keys, to the current form
// whose axes carry their own settings. It runs on every read of a scatter, so
// documents saved by any earlier version draw the same ranges.

#include "kelvanor-application/records/widgets/persisted_widget_records.hpp"

namespace kelvanor::application::records::widgets {

namespace {

// The range keys of one axis in the older form.
struct SavedRange {
    std::optional<double> min;
    std::optional<double> max;
    std::optional<bool> min_auto;
    std::optional<bool> max_auto;
    std::optional<bool> both_auto;
};

// An axis built from older range keys: a missing bound is 0 or 1, a missing
// auto flag takes the axis-wide one and then true.
plot::AxisSettings axis_from_range(const SavedRange& range, const SavedScatterWidget& saved) {
    plot::AxisSettings axis;
    axis.name = "";
    axis.color_index = 0;
    axis.logarithmic = false;
    axis.step = std::nullopt;
    axis.reference_lines.clear();
    axis.min = range.min.value_or(0.0);
    axis.max = range.max.value_or(1.0);
    axis.min_auto = range.min_auto.value_or(range.both_auto.value_or(true));
    axis.max_auto = range.max_auto.value_or(range.both_auto.value_or(true));
    axis.axis_values = saved.axis_values;
    axis.show_grid = saved.show_grid;
    return axis;
}

// The channel entry of a Y axis saved without any channel: a fresh identity,
// nothing selected, drawn as a solid line with its value shown.
PersistedTelemetryPlotChannel empty_y_channel() {
    return PersistedTelemetryPlotChannel{.id = Uuid::random_v4(),
                                         .channel = std::nullopt,
                                         .display_unit_override = std::nullopt,
                                         .fill_opacity = 0.0,
                                         .smoothness = 0.0,
                                         .line_style = plot::LineStyle::Solid,
                                         .point_radius = 1.5F,
                                         .show_value = true};
}

std::vector<PersistedScatterAxis> upgraded_y_axes(SavedScatterWidget& saved) {
    if (!saved.y_axes.empty())
        return std::move(saved.y_axes);
    const SavedRange range{.min = saved.y_min,
                           .max = saved.y_max,
                           .min_auto = saved.y_min_auto,
                           .max_auto = saved.y_max_auto,
                           .both_auto = saved.y_auto};
    PersistedScatterAxis axis{
        .axis = axis_from_range(range, saved),
        .channel = saved.y_channel ? std::move(*saved.y_channel) : empty_y_channel()};
    std::vector<PersistedScatterAxis> axes;
    axes.push_back(std::move(axis));
    return axes;
}

plot::AxisSettings upgraded_x_axis(SavedScatterWidget& saved) {
    if (saved.x_axis)
        return std::move(*saved.x_axis);
    const SavedRange range{.min = saved.x_min,
                           .max = saved.x_max,
                           .min_auto = saved.x_min_auto,
                           .max_auto = saved.x_max_auto,
                           .both_auto = saved.x_auto};
    return axis_from_range(range, saved);
}

}  // namespace

PersistedScatterWidget upgrade_saved_scatter(SavedScatterWidget saved) {
    PersistedScatterWidget widget{.id = saved.id,
                                  .width = saved.width,
                                  .name = std::move(saved.name),
                                  .x_axis = upgraded_x_axis(saved),
                                  .x_channel = std::move(saved.x_channel),
                                  .y_axes = upgraded_y_axes(saved),
                                  .aspect_ratio = saved.aspect_ratio,
                                  .point_opacity = saved.point_opacity,
                                  .point_radius = saved.point_radius,
                                  .current_radius = saved.current_radius,
                                  .laps = saved.laps,
                                  .color_by = saved.color_by};
    return widget;
}

}  // namespace kelvanor::application::records::widgets
