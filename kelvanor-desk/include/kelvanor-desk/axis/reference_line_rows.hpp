#pragma once
// The reference lines of an axis in its settings: "Add line" (up to sixteen lines) and one row
// per line with its value, its label and its removal, each edit applied to the axis at once.
// The rows' inputs are keyed by the line count too, so after a line is added or removed every
// row starts afresh from the lines as they are, and no typed text stays in a row that moved.

#include <functional>
#include <optional>

#include "kelvanor-desk/axis/telemetry_plot_axis.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/element.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk::axis {

// Lines of a widget's axis lie this far apart under their entry's header.
inline constexpr float reference_line_gap_px = 8;

// `display_unit` is the unit the axis shows: typed values are taken in it. A line's value starts
// as its number with `value_decimals` digits after the point.

// "Add line": appends a line at 0 in `display_unit`; disabled while the axis has sixteen.
kui::AnyElement render_add_line_button(const kui::Entity<TelemetryPlotAxis>& axis,
                                       std::optional<telemetry::ConcreteUnit> display_unit,
                                       kui::Window& window, kui::App& app);
// Runs after a line's remove button was clicked, whether or not the line was still there.
using ReferenceLineRemoved = std::function<void(kui::App&)>;

// The lines' rows alone, full width, `reference_line_gap_px` apart.
kui::Div render_reference_line_list(const kui::Entity<TelemetryPlotAxis>& axis,
                                    std::optional<telemetry::ConcreteUnit> display_unit,
                                    int value_decimals, kui::Window& window, kui::App& app,
                                    ReferenceLineRemoved removed = {});

}  // namespace kelvanor::desk::axis
