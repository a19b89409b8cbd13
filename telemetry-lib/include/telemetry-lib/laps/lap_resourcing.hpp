#pragma once

// Laps pointed at other files than the ones they were found in, keeping the
// shape of their handle (one recorded lap is moved by rebase_lap): onto clips
// cut out of their outings, or onto captured copies of their files.

#include <cstdint>
#include <functional>
#include <vector>

#include "telemetry-lib/laps/lap.hpp"
#include "telemetry-lib/laps/lap_segments.hpp"
#include "telemetry-lib/laps/lap_view.hpp"

namespace kelvanor::telemetry {

// A loaded file and a captured copy of it.
struct CapturedSource {
    FileHandle source;
    FileHandle copy;
};

// Rebuilds a handle with every lap of a file re-pointed by `map`, keeping the
// structure: optimal laps keep their pieces' order, offset laps their offset.
LapHandle resource_lap_handle(const LapHandle& handle,
                              const std::function<LapPtr(const LapPtr&)>& map);

// Each recorded lap behind the handle moves onto the first clip of its outing
// that holds every sample it touches (narrow_lap_onto_segment); a lap that no
// clip holds stays on its own file, shared as it is.
LapHandle resource_onto_clips(const LapHandle& handle, const std::vector<OutingSegment>& clips);

// The captured copies of every file the handle's laps lie in, each file once.
std::vector<CapturedSource> capture_lap_sources(const LapHandle& handle);

// Each lap moves onto the captured copy of its own file (offset 0). The caller
// captures the files of every lap it maps first.
LapHandle resource_onto_captured(const LapHandle& handle,
                                 const std::vector<CapturedSource>& captured);

}  // namespace kelvanor::telemetry
