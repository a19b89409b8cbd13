#pragma once
// The axis part of a plot's settings: the fields of one axis (Name, Color, Logarithmic, Min, Max,
// Grid and, with the full grid, Grid values and the indented Grid step) as one card of a form
// section, each change applied to the axis at once through its settings. The text fields keep their
// state per axis in the window's element states, so typing is never overwritten by the axis; only
// a plot's logarithmic switch rewrites the Min and Max texts, with the limits it repaired, and a
// widget's fields all start again from the stored axis once a reference line is removed. Text
// that does not read as the field's value changes nothing and is marked "danger"; a change the
// axis refuses is dropped. The reference lines follow.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "kelvanor-desk/axis/telemetry_plot_axis.hpp"
#include "ui-framework/element.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk::axis {

// Whose settings hold the axis. A plot's editor shows the limits its logarithmic switch
// repaired in the Min and Max texts, stacks its reference lines in a box under the fields and
// writes a line's value with six decimals. A widget's (a scatter's or a stint's) keeps the texts
// as typed, so a limit the scale cannot take stays marked; gives its lines an entry of the form,
// a labelled one holding "Add line" while there are none, else a header line over the rows; and
// writes a line's value with three decimals. A stint's is a widget's whose inputs, like the rest
// of its panel, take the "danger" border for a text that does not read, and whose on-off rows
// (Logarithmic, Grid values) are check boxes.
enum class AxisEditorHost { plot, widget, stint };

// How a panel names the controls of the axis it shows: "<prefix>-<field>-<panel>-<generation>-
// <axis index>". A panel raises its generation whenever every control of the axis must start
// again from the stored axis; `refresh` does so after a reference line is removed.
struct AxisControlIds {
    std::string prefix;
    std::uint64_t panel = 0;
    std::uint64_t generation = 0;
    std::size_t axis_index = 0;
    std::function<void(kui::App&)> refresh;
};

// The rows an axis shows beyond its limits, grid and reference lines: an axis that cannot be
// named, coloured or made logarithmic (a scatter's X axis) leaves them out, and one drawn in a
// section of its own leaves out the "Axis" heading. Without `ids` the controls are named by the
// axis entity.
struct AxisRowChoice {
    bool heading = true;
    bool name = true;
    bool color = true;
    bool logarithmic = true;
    AxisEditorHost host = AxisEditorHost::plot;
    std::optional<AxisControlIds> ids{};
};

// The fields of `axis` and its reference lines, drawn for the window's current frame;
// `display_unit` is the unit the axis shows.
kui::AnyElement render_axis_settings(const kui::Entity<TelemetryPlotAxis>& axis,
                                     std::optional<telemetry::ConcreteUnit> display_unit,
                                     kui::Window& window, kui::App& app, AxisRowChoice rows = {});

}  // namespace kelvanor::desk::axis
