#pragma once

// Recorded chunks written from their parts, value by value, and the column
// form they carry: the tests build chunks that a publication, which writes
// its rows straight from a file's state, never sends (forged counts, columns
// of other lengths, events on their own).

#include "telemetry-lib/recorded/recorded_chunk.hpp"
#include "telemetry-lib/util/compact_binary.hpp"

namespace kelvanor::telemetry::testing {

// Appends the compact form of a chunk; the variant index is its tag byte.
void write_recorded_chunk(compact_binary::Writer& out, const RecordedChunk& chunk);

// A channel column: variant 0 Int (a sequence of optional signed 64-bit
// integers) or variant 1 Float (a sequence of optional 64-bit floats).
void write_channel_values(compact_binary::Writer& out, const ChannelValues& values);

}  // namespace kelvanor::telemetry::testing
