#pragma once
// A trace's record as a page saves it: the same identity, channel and look in the saved plot
// record that pages, plots and widgets write.

#include "kelvanor-application/records/plot/axis_records.hpp"
#include "kelvanor-desk-model/traces/channel_trace.hpp"

namespace kelvanor::desk::traces {

application::records::plot::PersistedTelemetryPlotChannel saved_trace_form(
    const PersistedTelemetryPlotChannel& trace);

}  // namespace kelvanor::desk::traces
