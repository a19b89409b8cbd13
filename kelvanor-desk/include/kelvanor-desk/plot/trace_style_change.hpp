#pragma once
// A new look for one trace of a plot, applied in place: the trace is found by its id, the look
// is checked before anything changes, and the plot draws again with it. Nothing is computed
// again, so a look edited in the plot settings costs a redraw, not a reload of the plot.

#include <array>
#include <cstdint>
#include <expected>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-desk-model/traces/trace_style.hpp"
#include "ui-framework/entity.hpp"

namespace kelvanor::desk {

class TelemetryPlot;

inline constexpr const char* trace_gone_message = "Trace no longer exists.";

struct TraceStyleChange {
    double fill_opacity = 0.0;
    float point_radius = 1.5F;
    traces::LineStyle line_style = traces::LineStyle::Solid;
    bool show_value = true;
};

// The first trace of the plot, axis by axis, whose id is `trace_id` takes the change; refused
// with not_found "Trace no longer exists." without such a trace, and as validate_trace_style
// refuses an out-of-range look, in both cases with the trace unchanged.
std::expected<void, application::ApplicationError> apply_trace_style(
    TelemetryPlot& plot, const std::array<std::uint8_t, 16>& trace_id,
    const TraceStyleChange& change, kui::Context<TelemetryPlot>& cx);

}  // namespace kelvanor::desk
