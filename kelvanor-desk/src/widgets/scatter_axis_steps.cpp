/*
 * Small helpers for a scatter plot's axes: marker shapes, handing over cached trace ranges,
 * tooltip entries and label positions. Apart from take_scatter_axis_caches, which empties the axes
 * it is given, they leave their input unchanged.
 */
#include "kelvanor-desk/widgets/scatter_axis_steps.hpp"

namespace kelvanor::desk {

// Shapes repeat after four axes, so axis 5 looks like axis 1. The cast relies on the enumerators
// covering 0 to 3.
ScatterMarkerShape scatter_marker_shape(std::size_t axis_index) {
    return static_cast<ScatterMarkerShape>(axis_index % 4);
}

std::vector<std::vector<ScatterTraceRanges>> take_scatter_axis_caches(
    std::span<ScatterYAxis> axes) {
    std::vector<std::vector<ScatterTraceRanges>> taken;
    taken.reserve(axes.size());
    for (ScatterYAxis& axis : axes) {
        taken.push_back(std::move(axis.traces));
        // A moved-from object need not be empty, so it is reset explicitly.
        axis.traces = {};
    }
    return taken;
}

std::vector<ScatterTooltipEntry> scatter_tooltip_entries(std::span<const ScatterTooltipRow> rows,
                                                         double hovered_value) {
    std::vector<ScatterTooltipEntry> entries;
    entries.reserve(rows.size());
    for (const ScatterTooltipRow& row : rows) {
        // A row without a channel label yields the bare value; decimals and unit text keep their
        // defaults.
        if (!row.channel_label) {
            entries.push_back({.label = std::nullopt, .value = hovered_value});
            continue;
        }
        entries.push_back({.label = row.channel_label,
                           .value = hovered_value,
                           .decimals = row.decimals,
                           .unit_text = row.unit_text});
    }
    return entries;
}

std::vector<float> stint_axis_label_positions(std::span<const double> values,
                                              const traces::AxisScale& axis) {
    std::vector<float> positions;
    positions.reserve(values.size());
    // One position per value, in the same order, so callers can pair them by index.
    for (double value : values)
        positions.push_back(axis.to_screen(value));
    return positions;
}

}  // namespace kelvanor::desk
