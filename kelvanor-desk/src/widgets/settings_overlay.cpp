/*
 * Turns partial JSON settings for a plot axis or trace into complete, checked settings: the input
 * is laid over default-constructed settings, and the merged object is then validated.
 */
#include "kelvanor-desk/widgets/settings_overlay.hpp"

#include "kelvanor-application/records/plot/axis_settings_checks.hpp"
#include "kelvanor-desk-model/traces/trace_style.hpp"

namespace kelvanor::desk {

namespace plot = application::records::plot;
using application::ApplicationError;

std::expected<plot::AxisSettings, ApplicationError> apply_partial_axis_settings(
    const application::Json& input) {
    auto axis = overlay_settings_object(plot::AxisSettings{}, input, "plot_axis");
    if (!axis)
        return axis;
    // Checked after the merge, because the input alone may hold just some of the fields. A failed
    // merge has already returned its own error.
    if (auto checked = plot::validate_axis_settings(*axis); !checked)
        return std::unexpected(checked.error());
    return axis;
}

std::expected<plot::TraceSettings, ApplicationError> apply_partial_trace_settings(
    const application::Json& input) {
    auto trace = overlay_settings_object(plot::TraceSettings{}, input, "plot_trace");
    if (!trace)
        return trace;
    // Of the trace's fields, the style check is given just the fill opacity and point radius.
    if (auto checked = traces::validate_trace_style(trace->fill_opacity, trace->point_radius);
        !checked)
        return std::unexpected(checked.error());
    return trace;
}

}  // namespace kelvanor::desk
