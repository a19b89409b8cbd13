#pragma once
// What a plot's value axis shows in one paint: the value range (manual limits, or the data's
// range for automatic ones) widened by a margin, its grid colour, and the axis chart built from
// its settings.

#include "kelvanor-application/records/plot/axis_records.hpp"
#include "kelvanor-desk-model/traces/axis_chart.hpp"

#include "ui-framework/color.hpp"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <vector>

namespace kelvanor::desk::axis {

using application::records::plot::AxisSettings;

struct ValueRange {
    double low = 0.0;
    double high = 0.0;
    friend bool operator==(const ValueRange&, const ValueRange&) = default;
};

// The gathered range of traces with no data in view.
inline constexpr ValueRange no_data_range{std::numeric_limits<double>::infinity(),
                                          -std::numeric_limits<double>::infinity()};

// Visible x ranges shorter than this have nothing to draw.
inline constexpr double min_visible_x_span = 1e-9;

// The range the axis maps onto its height: manual limits where set, the data's range where
// automatic, ordered and widened by 5 % of the span (of its logarithms on a logarithmic axis).
// None when there is nothing to draw: an infinite limit (automatic limits without data), a limit
// not above zero on a logarithmic axis, or a visible x span below `min_visible_x_span`.
std::optional<ValueRange> axis_value_range(const AxisSettings& settings, ValueRange data,
                                           double visible_x_span);

// The grid colour of `color_index` in the palette of the default grid colour followed by the lap
// colours: 0 and indexes past the palette (read from older or edited files) give none, the
// chart's default colour; the index itself is kept as saved.
std::optional<kui::Hsla> axis_grid_color(std::uint64_t color_index,
                                         std::span<const kui::Hsla> lap_colors);

// Values are drawn only with the full grid: the first axis at the left edge, every further axis in
// its own column at the right edge.
std::optional<AxisLabelPlacement> axis_label_placement(const AxisSettings& settings,
                                                       std::size_t axis_position);

struct AxisChartArea {
    float top = 0.0F;
    float bottom = 0.0F;
};

// The vertical chart of a plot's value axis at `axis_position` among the plot's axes.
AxisChart plot_axis_chart(const AxisSettings& settings, ValueRange range, AxisChartArea area,
                          std::size_t axis_position, std::optional<kui::Hsla> color,
                          std::vector<ReferenceLineMark> reference_lines);

}  // namespace kelvanor::desk::axis
