/*
 * Turns an axis's settings and the extent of its data into the range to show, and describes the
 * chart drawn from it. axis_value_range merges fixed and automatic limits, refuses ranges that
 * cannot be shown, orders the ends and widens them. plot_axis_chart expects a finished range,
 * which it uses unchanged as the scale's domain, and takes the label placement from the axis's
 * position.
 */
#include "kelvanor-desk/axis/axis_value_range.hpp"

#include <algorithm>
#include <cmath>

namespace kelvanor::desk::axis {

namespace {

// Each end of the range is pushed out by this fraction of the span.
constexpr double margin_fraction = 0.05;
// A flat linear range is shown one unit above and below its value.
constexpr double flat_linear_margin = 1.0;
// A flat logarithmic range is shown half a decade above and below its value (ln(10) / 2).
constexpr double flat_log_margin = 1.151292546497023;

ValueRange gathered_range(const AxisSettings& settings, ValueRange data) {
    if (!settings.min_auto && !settings.max_auto)
        return {settings.min, settings.max};
    return {settings.min_auto ? data.low : settings.min,
            settings.max_auto ? data.high : settings.max};
}

ValueRange with_linear_margin(ValueRange range) {
    const double span = range.high - range.low;
    // The span 0 to 100 becomes -5 to 105, while a flat range at 5 becomes 4 to 6.
    const double margin = span == 0.0 ? flat_linear_margin : span * margin_fraction;
    return {range.low - margin, range.high + margin};
}

// Works on logarithms so that both ends move by the same factor: 1 to 100 becomes about 0.79 to
// 126. Both ends must be above zero, which axis_value_range checks before calling.
ValueRange with_log_margin(ValueRange range) {
    const double a = std::log(range.low);
    const double b = std::log(range.high);
    const double margin = b == a ? flat_log_margin : (b - a) * margin_fraction;
    return {std::exp(a - margin), std::exp(b + margin)};
}

}  // namespace

std::optional<ValueRange> axis_value_range(const AxisSettings& settings, ValueRange data,
                                           double visible_x_span) {
    ValueRange range = gathered_range(settings, data);
    if (!std::isfinite(range.low) || !std::isfinite(range.high))
        return std::nullopt;
    if (settings.logarithmic && (!(range.low > 0.0) || !(range.high > 0.0)))
        return std::nullopt;
    // Negated so that a NaN span is refused too.
    if (!(visible_x_span >= min_visible_x_span))
        return std::nullopt;
    // A fixed minimum may lie above the highest data value, so the ends can arrive crossed.
    // Without the swap the margin would be negative and the result would stay crossed.
    if (range.low > range.high)
        std::swap(range.low, range.high);
    return settings.logarithmic ? with_log_margin(range) : with_linear_margin(range);
}

std::optional<kui::Hsla> axis_grid_color(std::uint64_t color_index,
                                         std::span<const kui::Hsla> lap_colors) {
    // Colour indexes count from 1 and 0 means no colour, so index 1 reads lap_colors[0]. An index
    // past the list gives no colour instead of wrapping round.
    if (color_index == 0 || color_index > lap_colors.size())
        return std::nullopt;
    return lap_colors[color_index - 1];
}

std::optional<AxisLabelPlacement> axis_label_placement(const AxisSettings& settings,
                                                       std::size_t axis_position) {
    if (!settings.axis_values || settings.show_grid != ShowAxisGrid::ShowGrid)
        return std::nullopt;
    if (axis_position == 0)
        return LeadingLabels{};
    // Position 0 has the leading labels, so stacked labels start counting at position 1: position
    // 3 gets index 2.
    return StackedLabels{.index = axis_position - 1};
}

AxisChart plot_axis_chart(const AxisSettings& settings, ValueRange range, AxisChartArea area,
                          std::size_t axis_position, std::optional<kui::Hsla> color,
                          std::vector<ReferenceLineMark> reference_lines) {
    AxisChart chart{
        .step = settings.step,
        .label_placement = axis_label_placement(settings, axis_position),
        .reference_lines = {},
        .scale = {.domain_start = range.low,
                  .domain_end = range.high,
                  .range_start = area.top,
                  .range_end = area.bottom,
                  .inverted = true,
                  .logarithmic = settings.logarithmic},
        .unit = std::nullopt,
        .color = color,
        .orientation = AxisOrientation::Vertical,
        .logarithmic_ticks = settings.logarithmic,
        .labels_outside = false,
        .show_grid = settings.show_grid,
    };
    return std::move(chart).with_reference_lines(std::move(reference_lines));
}

}  // namespace kelvanor::desk::axis
