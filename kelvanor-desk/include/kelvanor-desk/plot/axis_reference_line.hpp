#pragma once
// Reference lines of a widget axis: fixed values drawn across a chart with a label. A line may
// be written in another unit than the axis shows; it is converted into the axis's display unit,
// or dropped when it cannot be placed on that axis.

#include "kelvanor-application/records/plot/axis_records.hpp"
#include "kelvanor-desk-model/traces/axis_chart.hpp"
#include "telemetry-lib/units/concrete_unit.hpp"

#include "ui-framework/color.hpp"
#include "ui-framework/shared_string.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace kelvanor::desk {

using application::records::plot::AxisReferenceLine;

// A line as the axis chart draws it: its value is in the axis's display unit.
using ResolvedReferenceLine = axis::ReferenceLineMark;

// The line's value in `axis_unit`, or nothing when the line cannot be placed: a line without a
// unit (or with an empty one) is taken as it is; a line with a unit needs an axis of a known unit
// kind with a unit of that symbol. `axis_unit` is none (or absent) for an axis of no known unit
// kind.
std::optional<double> reference_line_value_in_axis_unit(
    const AxisReferenceLine& line, std::optional<telemetry::ConcreteUnit> axis_unit);

// The line as drawn: its value in the axis unit, its lap colour when the index names one of
// the active lap colours, else the grey `support` token.
std::optional<ResolvedReferenceLine> resolve_reference_line(
    const AxisReferenceLine& line, std::optional<telemetry::ConcreteUnit> axis_unit);

// Every line of an axis that can be placed, in the axis's order.
std::vector<ResolvedReferenceLine> resolve_reference_lines(
    const std::vector<AxisReferenceLine>& lines, std::optional<telemetry::ConcreteUnit> axis_unit);

}  // namespace kelvanor::desk
