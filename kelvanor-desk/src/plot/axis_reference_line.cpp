/*
 * Turns the reference lines set for a plot axis into lines ready to draw, with the value in the
 * axis's unit and a colour chosen. A line whose unit cannot be related to the axis is dropped
 * instead of being drawn at a wrong height.
 */
#include "kelvanor-desk/plot/axis_reference_line.hpp"

#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/design/token_sets.hpp"

namespace kelvanor::desk {

namespace {

using telemetry::CanonicalUnit;
using telemetry::ConcreteUnit;

bool has_known_kind(std::optional<ConcreteUnit> unit) {
    return unit && unit->has_sub_unit();
}

// The first unit of `kind`, in the order of the units, whose symbol is `symbol`.
std::optional<ConcreteUnit> unit_of_kind_with_symbol(CanonicalUnit kind, std::string_view symbol) {
    // The kind is matched too, so a symbol used by two kinds cannot pick a unit of the other one.
    for (ConcreteUnit unit : telemetry::all_concrete_units())
        if (unit.kind() == kind && unit.symbol() == symbol)
            return unit;
    return std::nullopt;
}

kui::Hsla reference_line_color(const AxisReferenceLine& line) {
    if (line.color_index) {
        std::vector<kui::Hsla> lap_colors = orsolt::ui::design::design_lap_colors();
        // An index at or past the end of the lap colours falls through to the support colour: with
        // 5 colours, index 5 does.
        if (*line.color_index < lap_colors.size())
            return lap_colors[*line.color_index];
    }
    return orsolt::ui::design::design_color("support");
}

}  // namespace

std::optional<double> reference_line_value_in_axis_unit(const AxisReferenceLine& line,
                                                        std::optional<ConcreteUnit> axis_unit) {
    // A line without a unit is taken to be in the axis's unit already, even when the axis has
    // none.
    if (!line.unit || line.unit->empty())
        return line.value;
    if (!has_known_kind(axis_unit))
        return std::nullopt;
    // Equal symbols skip the conversion, which keeps the value exact and avoids the search
    // settling on an earlier unit with the same symbol.
    if (*line.unit == axis_unit->symbol())
        return line.value;
    std::optional<ConcreteUnit> written_in =
        unit_of_kind_with_symbol(axis_unit->kind(), *line.unit);
    if (!written_in)
        return std::nullopt;
    // Goes through the canonical unit of the shared kind: 1500 written in metres becomes 1.5 on an
    // axis in kilometres.
    return axis_unit->from_canonical(written_in->to_canonical(line.value));
}

std::optional<ResolvedReferenceLine> resolve_reference_line(const AxisReferenceLine& line,
                                                            std::optional<ConcreteUnit> axis_unit) {
    std::optional<double> value = reference_line_value_in_axis_unit(line, axis_unit);
    if (!value)
        return std::nullopt;
    return ResolvedReferenceLine{.label = kui::SharedString(line.label),
                                 .value = *value,
                                 .color = reference_line_color(line)};
}

std::vector<ResolvedReferenceLine> resolve_reference_lines(
    const std::vector<AxisReferenceLine>& lines, std::optional<ConcreteUnit> axis_unit) {
    std::vector<ResolvedReferenceLine> out;
    for (const AxisReferenceLine& line : lines)
        if (auto resolved = resolve_reference_line(line, axis_unit))
            out.push_back(std::move(*resolved));
    return out;
}

}  // namespace kelvanor::desk
