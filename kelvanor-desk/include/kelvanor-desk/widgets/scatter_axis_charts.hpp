#pragma once
// The axes of a scatter drawn by the plot's axis charts: the X axis's chart first, then one per
// Y axis. Each chart takes its step, grid, grid colour and reference lines from its axis's
// settings, its range from the scatter's ranges and its pixel span from the plot area. Values
// are drawn only where the axis asks for them with the full grid: the X axis's at the bottom,
// the first Y axis's at the left edge, every further Y axis's in its own column at the right.

#include <optional>
#include <span>
#include <vector>

#include "kelvanor-application/records/plot/axis_records.hpp"
#include "kelvanor-desk-model/traces/axis_chart.hpp"
#include "telemetry-lib/units/concrete_unit.hpp"
#include "ui-framework/geometry.hpp"

namespace kelvanor::desk::widgets {

// What a chart keeps of its axis's settings, read once per frame.
struct ScatterChartSettings {
    std::optional<double> step{};
    std::optional<application::records::plot::ShowAxisGrid> show_grid{};
    std::optional<kui::Hsla> grid_color{};
    std::vector<axis::ReferenceLineMark> reference_lines{};
    bool values_on = false;
};

// `display_unit` is the unit the axis's channel is shown in (none without a channel in any drawn
// lap). The reference lines are resolved as every widget axis resolves them (a line written in
// the symbol of another unit of the axis's kind is converted, one that cannot be placed is left
// out); `lap_colors` colour the grid by the axis's palette index.
ScatterChartSettings scatter_chart_settings(const application::records::plot::AxisSettings& axis,
                                            std::optional<telemetry::ConcreteUnit> display_unit,
                                            std::span<const kui::Hsla> lap_colors);

struct ScatterChartAxis {
    std::pair<double, double> range{0.0, 1.0};
    bool logarithmic = false;
    const ScatterChartSettings* settings = nullptr;
};

// The charts over `area`: `x` first, then `y` in order.
std::vector<axis::AxisChart> scatter_axis_charts(const ScatterChartAxis& x,
                                                 std::span<const ScatterChartAxis> y,
                                                 kui::Bounds area);

}  // namespace kelvanor::desk::widgets
