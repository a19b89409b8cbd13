#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "telemetry_files/kln/raw_deflate.hpp"

namespace kelvanor::telemetry::kln {

// Native files written by earlier builds carry, after the end of their
// DEFLATE stream, the sizes of the independently compressed blocks the stream
// is made of: "KLNIDX01", the block count, the compressed and uncompressed
// size of each block, the index's own length and "KLNIDX01" again (all u64
// little-endian). Such a file still inflates in parallel through its index; a
// region without one, or with one that does not describe the stream, inflates
// as a whole, which gives the same bytes.
struct BlockIndex {
    std::size_t stream_size = 0;  // bytes before the index
    std::vector<std::uint64_t> compressed;
    std::vector<std::uint64_t> uncompressed;
};

std::optional<BlockIndex> find_block_index(std::span<const std::uint8_t> region);

// Inflates a region: in parallel through its index when it has a valid one,
// else as one stream.
std::expected<InflatedBytes, InflateFailure> inflate_region(std::span<const std::uint8_t> region,
                                                            std::size_t max_output);

}  // namespace kelvanor::telemetry::kln
