#pragma once
// Painting of the axis chart. The owner of an axis paints its grid and its dashed reference lines
// before its data; after the data, `paint_axis_chart` paints the tags and value labels of all
// axes of one plot or widget in one pass, so that they keep clear of each other.

#include "kelvanor-desk-model/traces/axis_chart.hpp"

#include "ui-framework/geometry.hpp"

#include <string>
#include <vector>

namespace kui {
class App;
class Window;
}  // namespace kui

namespace kelvanor::desk::axis {

void paint_axis_grid(const AxisChart& chart, const kui::Bounds& plot_bounds, kui::Window& window);
void paint_reference_lines(const AxisChart& chart, const kui::Bounds& plot_bounds,
                           kui::Window& window);
// `occupied` holds rectangles the labels must keep clear of (such as the caller's own tags).
void paint_axis_chart(const std::vector<AxisChart>& charts, const kui::Bounds& plot_bounds,
                      const kui::Bounds& outer_bounds, std::vector<kui::Bounds> occupied,
                      kui::Window& window, kui::App& app);

// The width of the widest label in logical pixels, in the axis font at the window's size; only
// the labels with the most characters are shaped. 0 for no labels.
float widest_axis_label_width(const std::vector<std::string>& labels, kui::Window& window,
                              kui::App& app);

}  // namespace kelvanor::desk::axis
