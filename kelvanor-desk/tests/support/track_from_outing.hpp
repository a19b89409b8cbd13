#pragma once
// A track drawn from one outing's own path, for the tests and benchmarks that want the track of
// a recorded outing without the finish point dialog and the track editor: its outline is one lap of
// the path (points a metre apart or more, from a pass of the finish to the next; the whole path
// when the outing never comes round again) and its one sector ends at the finish, the file's
// recorded finish point or else the path's first point. The track editor moves the finish line
// later; until then the outing's laps have a track distance.

#include <string>

#include "telemetry-lib/laps/projection.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file.hpp"

namespace kelvanor::desk {

// None when the file records no positions.
telemetry::TrackHandle track_from_outing(const telemetry::TelemetryFile& file, std::string name);

}  // namespace kelvanor::desk
