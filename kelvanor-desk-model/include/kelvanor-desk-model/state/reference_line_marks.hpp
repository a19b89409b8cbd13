#pragma once
// The mark an axis draws for one of its reference lines: the line's value in the axis's unit (a
// line in another unit of the same kind is converted; a line in a unit of another kind is left
// out), its label, and its lap colour, or the theme's support colour when it has none or its
// index lies past the lap colours.

#include <optional>
#include <span>

#include "kelvanor-application/records/plot/axis_records.hpp"
#include "kelvanor-desk-model/traces/axis_chart.hpp"
#include "telemetry-lib/units/concrete_unit.hpp"

namespace kelvanor::desk {

std::optional<axis::ReferenceLineMark> reference_line_marks(
    std::optional<telemetry::ConcreteUnit> axis_unit,
    const application::records::plot::AxisReferenceLine& line,
    std::span<const kui::Hsla> lap_colors, kui::Hsla support);

}  // namespace kelvanor::desk
