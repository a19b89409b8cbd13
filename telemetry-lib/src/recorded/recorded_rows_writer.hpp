#pragma once

// Writes the compact form of a Rows chunk straight from a file's state, into
// a buffer sized once for the widest encoding and cut to length at the end,
// without a call and a growth check per value.

#include <cstdint>
#include <span>
#include <vector>

#include "telemetry-lib/telemetry_files/telemetry_file_state.hpp"

namespace kelvanor::telemetry {

struct RowsRange {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
};

// Appends the Rows chunk of `rows` with the columns `channels` (indices into
// the state's channels) and, when `with_video`, the times of the video
// positions.
void write_rows_from_state(std::vector<std::uint8_t>& bytes, const TelemetryFileState& state,
                           RowsRange rows, std::span<const std::size_t> channels, bool with_video);

}  // namespace kelvanor::telemetry
