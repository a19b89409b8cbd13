#pragma once
// The readout of the scatter point under the pointer: one row per plotted coordinate (the X
// channel, then the hovered Y axis's channel), its label at one end and its value with the unit
// at the other.

#include <span>
#include <string>

#include "kelvanor-desk/widgets/scatter/scatter_axis_steps.hpp"
#include "ui-framework/element.hpp"
#include "ui-framework/length.hpp"

namespace kelvanor::desk {

// The value with the entry's decimals, never in exponent form.
std::string scatter_tooltip_value(const ScatterTooltipEntry& entry);

// The rows of the entries in order, `row_spacing` apart; they stop at the first entry without
// a label.
kui::AnyElement scatter_tooltip_rows(std::span<const ScatterTooltipEntry> entries,
                                     kui::DefiniteLength row_spacing);

}  // namespace kelvanor::desk
