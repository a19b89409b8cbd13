#pragma once

#include <cstddef>
#include <cstdint>

namespace kelvanor::telemetry {

// Bounds of a recorded publication, shared by its producer and its receiver.
inline constexpr std::size_t recorded_channel_limit = 512;
inline constexpr std::size_t recorded_values_per_chunk = 4096;
inline constexpr std::size_t recorded_rows_per_chunk_cap = 128;
inline constexpr std::size_t recorded_events_per_chunk = 8;
inline constexpr std::size_t recorded_chunk_byte_limit = 1048576;

// Rows of one Rows chunk for a channel count: min(4096 / max(count, 1), 128),
// so a chunk never carries more than 4096 channel values.
inline std::uint64_t recorded_rows_per_chunk(std::size_t channel_count) {
    const std::size_t divisor = channel_count == 0 ? 1 : channel_count;
    const std::size_t rows = recorded_values_per_chunk / divisor;
    return rows < recorded_rows_per_chunk_cap ? rows : recorded_rows_per_chunk_cap;
}

// Chunks a publication of these counts produces from its start, End included.
inline std::uint64_t recorded_record_count(std::uint64_t rows, std::uint64_t events,
                                           std::size_t channel_count) {
    const std::uint64_t r = recorded_rows_per_chunk(channel_count);
    return (rows + r - 1) / r +
           (events + recorded_events_per_chunk - 1) / recorded_events_per_chunk + 1;
}

}  // namespace kelvanor::telemetry
