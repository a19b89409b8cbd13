/*
 * Copies one trace's settings field by field into the application's record type; a field added to
 * the trace is carried over only once it gets a line here.
 */
#include "kelvanor-desk-model/traces/saved_trace_form.hpp"

namespace kelvanor::desk::traces {

application::records::plot::PersistedTelemetryPlotChannel saved_trace_form(
    const PersistedTelemetryPlotChannel& trace) {
    application::records::plot::PersistedTelemetryPlotChannel saved;
    saved.id.bytes = trace.id;
    saved.channel = trace.channel;
    saved.display_unit_override = trace.display_unit_override;
    saved.fill_opacity = trace.fill_opacity;
    saved.smoothness = trace.smoothness;
    // Converted by number, so both LineStyle enums must give the same style the same value.
    saved.line_style = static_cast<application::records::plot::LineStyle>(
        static_cast<std::uint8_t>(trace.line_style));
    saved.point_radius = trace.point_radius;
    saved.show_value = trace.show_value;
    return saved;
}

}  // namespace kelvanor::desk::traces
