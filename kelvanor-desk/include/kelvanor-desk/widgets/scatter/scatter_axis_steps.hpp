#pragma once
// Per-axis steps of the scatter widget: the marker shape each Y axis draws with, and the entry
// each Y axis gives the hover tooltip.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kelvanor-desk-model/traces/axis_scale.hpp"
#include "kelvanor-desk/widgets/scatter/scatter_axis_range.hpp"

namespace kelvanor::desk {

enum class ScatterMarkerShape : std::uint8_t { circle, square, triangle, diamond };

// Axes cycle through circle, square, triangle and diamond.
ScatterMarkerShape scatter_marker_shape(std::size_t axis_index);

// A Y axis's row of the tooltip: its channel's label (none for "no channel"), the hovered
// value with the decimals its channel gives it, and its unit text for the hovered lap.
struct ScatterTooltipEntry {
    std::optional<std::string> label{};
    double value = 0.0;
    std::uint16_t decimals = 0;
    std::string unit_text{};
    friend bool operator==(const ScatterTooltipEntry&, const ScatterTooltipEntry&) = default;
};

}  // namespace kelvanor::desk
