/*
 * Builds the charts that draw the axes of a scatter plot. scatter_chart_settings boils one axis's
 * saved settings down to step, grid, colour, reference lines and a label switch.
 * scatter_axis_charts then joins such settings with each axis's range and the plot area through
 * chart_of, giving the X chart first and the Y charts after it in their given order.
 */
#include "kelvanor-desk/widgets/scatter_axis_charts.hpp"

#include "kelvanor-desk/axis/axis_value_range.hpp"
#include "kelvanor-desk/plot/axis_reference_line.hpp"

namespace kelvanor::desk::widgets {

namespace {

using application::records::plot::ShowAxisGrid;

// Values need the grid: with any show_grid other than ShowGrid they stay off even when axis_values
// is set.
bool values_on(const application::records::plot::AxisSettings& axis) {
    return axis.axis_values && axis.show_grid == ShowAxisGrid::ShowGrid;
}

axis::AxisChart chart_of(const ScatterChartAxis& axis, bool horizontal, kui::Bounds area) {
    axis::AxisChart chart;
    // settings must point at a live object; it is read here and again in scatter_axis_charts
    // without a null check.
    const ScatterChartSettings& settings = *axis.settings;
    chart.step = settings.step;
    chart.reference_lines = settings.reference_lines;
    chart.color = settings.grid_color;
    chart.show_grid = settings.show_grid;
    chart.orientation =
        horizontal ? axis::AxisOrientation::Horizontal : axis::AxisOrientation::Vertical;
    // X stays linear whatever its logarithmic flag says, in the ticks here as well as in the scale
    // below, so the two agree.
    chart.logarithmic_ticks = !horizontal && axis.logarithmic;
    // The vertical scale is inverted because screen y grows downwards, which puts the low end of
    // the range at area.bottom(). Ends and flags mirror x_projection and y_projection in
    // scatter_painting.cpp, so ticks line up with points only while both sides change together.
    chart.scale = horizontal ? traces::AxisScale{.domain_start = axis.range.first,
                                                 .domain_end = axis.range.second,
                                                 .range_start = area.left(),
                                                 .range_end = area.right()}
                             : traces::AxisScale{.domain_start = axis.range.first,
                                                 .domain_end = axis.range.second,
                                                 .range_start = area.top(),
                                                 .range_end = area.bottom(),
                                                 .inverted = true,
                                                 .logarithmic = axis.logarithmic};
    return chart;
}

}  // namespace

ScatterChartSettings scatter_chart_settings(const application::records::plot::AxisSettings& axis,
                                            std::optional<telemetry::ConcreteUnit> display_unit,
                                            std::span<const kui::Hsla> lap_colors) {
    // Reference lines are placed as on a telemetry plot's axis, so a line reads the same there.
    return ScatterChartSettings{
        .step = axis.step,
        .show_grid = axis.show_grid,
        .grid_color = axis::axis_grid_color(axis.color_index, lap_colors),
        .reference_lines = resolve_reference_lines(axis.reference_lines, display_unit),
        .values_on = values_on(axis)};
}

std::vector<axis::AxisChart> scatter_axis_charts(const ScatterChartAxis& x,
                                                 std::span<const ScatterChartAxis> y,
                                                 kui::Bounds area) {
    std::vector<axis::AxisChart> charts;
    charts.reserve(1 + y.size());
    axis::AxisChart x_chart = chart_of(x, true, area);
    // Without values the chart keeps its default label placement.
    if (x.settings->values_on)
        x_chart.label_placement = axis::LeadingLabels{};
    charts.push_back(std::move(x_chart));
    for (std::size_t i = 0; i < y.size(); ++i) {
        axis::AxisChart chart = chart_of(y[i], false, area);
        if (y[i].settings->values_on) {
            // Only the first Y axis takes the leading place; later ones stack from index 0, so
            // y[2] gets index 1. The index counts axes, not labelled ones: if y[1] has its values
            // off, y[2] still gets 1.
            if (i == 0)
                chart.label_placement = axis::LeadingLabels{};
            else
                chart.label_placement = axis::StackedLabels{.index = i - 1};
        }
        charts.push_back(std::move(chart));
    }
    return charts;
}

}  // namespace kelvanor::desk::widgets
