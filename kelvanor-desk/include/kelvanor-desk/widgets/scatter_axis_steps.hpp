#pragma once
// Per-axis steps of the scatter and stint widgets: the marker shape each Y axis draws with, the
// caches taken out of the Y axes when new settings apply, the tooltip entry of each Y axis, and
// the positions of a stint axis's value labels.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kelvanor-desk-model/traces/axis_scale.hpp"
#include "kelvanor-desk/widgets/scatter_axis_range.hpp"

namespace kelvanor::desk {

enum class ScatterMarkerShape : std::uint8_t { circle, square, triangle, diamond };

// Axes cycle through circle, square, triangle and diamond.
ScatterMarkerShape scatter_marker_shape(std::size_t axis_index);

// Each axis's cached traces, moved out in axis order; every axis is left with an empty cache.
std::vector<std::vector<ScatterTraceRanges>> take_scatter_axis_caches(std::span<ScatterYAxis> axes);

// A Y axis row as the tooltip reads it: its channel's label (none for "no channel"), the
// decimals its channel gives the hovered value and its unit text for the hovered lap.
struct ScatterTooltipRow {
    std::optional<std::string> channel_label;
    std::uint16_t decimals = 0;
    std::string unit_text;
};
struct ScatterTooltipEntry {
    std::optional<std::string> label{};
    double value = 0.0;
    std::uint16_t decimals = 0;
    std::string unit_text{};
    friend bool operator==(const ScatterTooltipEntry&, const ScatterTooltipEntry&) = default;
};
std::vector<ScatterTooltipEntry> scatter_tooltip_entries(std::span<const ScatterTooltipRow> rows,
                                                         double hovered_value);

// Where each value label of a stint axis stands along the axis; NaN where it cannot be placed.
std::vector<float> stint_axis_label_positions(std::span<const double> values,
                                              const traces::AxisScale& axis);

}  // namespace kelvanor::desk
