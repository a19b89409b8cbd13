#pragma once
// Laps moved onto a part of their outing's samples that is held as a file of its own (a copy of
// a range of a growing outing, say): a lap the part holds whole then reads that file, counted
// from the part's first sample, and no longer the outing's own.

#include <cstdint>
#include <vector>

#include "telemetry-lib/laps/lap.hpp"

namespace kelvanor::telemetry {

// The samples from `first_sample` on of the outing whose samples `source` names, as a file.
struct OutingSegment {
    std::uint64_t source = 0;
    std::uint64_t first_sample = 0;
    FileHandle file;
};

// What names an outing's samples as a segment source: its storage.
std::uint64_t segment_source_of(const TelemetryFile& file);

// The same lap over another file whose sample 0 is sample `offset` of the lap's own file:
// indices move back by the offset, lap positions stay.
Lap rebase_lap(const Lap& lap, FileHandle file, std::uint64_t offset);

// The lap moved onto the first segment of its outing that holds every sample it touches (its
// start rounded down to its end rounded up); the lap itself when none does.
LapPtr narrow_lap_onto_segment(const std::vector<OutingSegment>& segments, const LapPtr& lap);

}  // namespace kelvanor::telemetry
