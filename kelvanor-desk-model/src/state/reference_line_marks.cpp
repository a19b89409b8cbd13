#include "kelvanor-desk-model/state/reference_line_marks.hpp"

namespace kelvanor::desk {
namespace {

using telemetry::ConcreteUnit;

// The value of `line` in the axis unit, when its unit is one the axis can show. A line without
// a unit is drawn at its value on any axis; a line with a unit needs an axis with a unit of the
// same kind.
std::optional<double> in_axis_unit(std::optional<ConcreteUnit> axis_unit,
                                   const application::records::plot::AxisReferenceLine& line) {
    if (!line.unit || line.unit->empty())
        return line.value;
    if (!axis_unit)
        return std::nullopt;
    if (line.unit == axis_unit->symbol())
        return line.value;
    const ConcreteUnit unit = ConcreteUnit::parse(*line.unit);
    if (!unit.has_sub_unit() || unit.kind() != axis_unit->kind())
        return std::nullopt;
    return axis_unit->from_canonical(unit.to_canonical(line.value));
}

}  // namespace

std::optional<axis::ReferenceLineMark> reference_line_marks(
    std::optional<ConcreteUnit> axis_unit,
    const application::records::plot::AxisReferenceLine& line,
    std::span<const kui::Hsla> lap_colors, kui::Hsla support) {
    const auto value = in_axis_unit(axis_unit, line);
    if (!value)
        return std::nullopt;
    const bool lap_colored = line.color_index && *line.color_index < lap_colors.size();
    return axis::ReferenceLineMark{.label = kui::SharedString(line.label),
                                   .value = *value,
                                   .color = lap_colored ? lap_colors[*line.color_index] : support};
}

}  // namespace kelvanor::desk
