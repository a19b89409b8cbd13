#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kelvanor::telemetry::kln {

// A sync or full flush ends a DEFLATE stream's block with an empty stored
// block, whose length bytes 00 00 FF FF end on a byte edge. The writer
// compresses every block from a fresh state and ends it so, which lets a
// reader cut the stream there and inflate the segments in parallel. The
// pattern can also stand in compressed data, so a cut is only a candidate:
// each segment must then inflate alone (a back-reference before its start
// fails it) to exactly the size of the writer's blocks. A cut inside a block
// leaves a segment that inflates to less than the whole block, so no such cut
// is taken.

// The offsets just after each 00 00 FF FF in the stream, before its end.
std::vector<std::size_t> flush_point_candidates(std::span<const std::uint8_t> stream);

}  // namespace kelvanor::telemetry::kln
