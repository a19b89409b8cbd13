#pragma once
// The notice a trace is handed when a lap's data changed, read from the lap data's own event.

#include "kelvanor-desk-model/lap_data/revisioned_lap.hpp"
#include "kelvanor-desk-model/traces/trace_environment.hpp"

namespace kelvanor::desk::traces {

// The event's lap, its outing (0 for a lap of no outing), the revision it brought the lap to and
// the samples it touched, as ChannelTrace::handle_lap_change reads them.
LapChange lap_change_notice(const LapDataUpdate& update);

}  // namespace kelvanor::desk::traces
