#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "telemetry-lib/laps/lap.hpp"
#include "telemetry-lib/laps/lap_view.hpp"

namespace kelvanor::telemetry {

// A file cut out of a source file, starting at one of its samples.
struct LapClip {
    FileHandle source;
    std::uint64_t first_sample = 0;
    FileHandle clip;
};

// A captured copy of a source file.
struct CapturedSource {
    FileHandle source;
    FileHandle copy;
};

// The same lap over another file whose sample 0 is sample `offset` of the lap's
// own file: indices move back by the offset, lap positions stay.
Lap rebase_lap(const Lap& lap, FileHandle file, std::uint64_t offset);

// Rebuilds a handle with every lap of a file re-pointed by `map`, keeping the
// structure: optimal laps keep their pieces' order, offset laps their offset.
LapHandle resource_lap_handle(const LapHandle& handle,
                              const std::function<LapPtr(const LapPtr&)>& map);

// Each lap moves onto the first clip of its file that holds every sample it
// touches; laps without one are shared as they are.
LapHandle resource_onto_clips(const LapHandle& handle, const std::vector<LapClip>& clips);

// Each lap moves onto the captured copy of its file (offset 0). The caller
// captures the files of every lap it maps; a lap whose file was not captured
// is shared as it is.
LapHandle resource_onto_captured(const LapHandle& handle,
                                 const std::vector<CapturedSource>& captured);

}  // namespace kelvanor::telemetry
