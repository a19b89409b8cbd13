#pragma once
// The two vertical marker lines of a plot: the hover line (solid, in the support colour) and the
// cursor line (dashed, in the primary colour), drawn across the plot at an x value. A value whose
// position falls outside the plot's width, or has none, draws nothing.

#include "kelvanor-desk-model/traces/axis_chart.hpp"

#include "ui-framework/geometry.hpp"

namespace kui {
class Window;
}

namespace kelvanor::desk {

void paint_hover_marker(const axis::AxisScale& x_scale, double value, const kui::Bounds& bounds,
                        kui::Window& window);
void paint_cursor_marker(const axis::AxisScale& x_scale, double value, const kui::Bounds& bounds,
                         kui::Window& window);

}  // namespace kelvanor::desk
