#pragma once

// The fast reading of a Rows chunk: one pass over the bytes with no per-value
// bookkeeping. It accepts only what the general reader accepts and gives the
// same value; on anything unusual (a short buffer, a bad tag, a count past the
// chunk caps, trailing bytes) it gives nothing, and the general reader runs
// instead to name the fault.

#include <optional>
#include <span>

#include "telemetry-lib/recorded/recorded_chunk.hpp"

namespace kelvanor::telemetry {

// `bytes` follow the chunk's variant tag.
std::optional<RecordedRows> read_rows_fast(std::span<const std::uint8_t> bytes);

}  // namespace kelvanor::telemetry
