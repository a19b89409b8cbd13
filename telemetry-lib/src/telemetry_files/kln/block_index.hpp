#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "telemetry_files/kln/raw_deflate.hpp"

namespace kelvanor::telemetry::kln {

// The written stream is made of independently compressed blocks. Their sizes
// are noted after the end of the DEFLATE stream, where readers of the format
// never look, so that this reader can inflate the blocks in parallel:
// "KLNIDX01", the block count, the compressed and uncompressed size of each
// block, the index's own length and "KLNIDX01" again (all u64 little-endian).
// A reader that finds no index, or one that does not describe the stream,
// inflates the stream as a whole.
std::vector<std::uint8_t> encode_block_index(std::span<const ParallelDeflater::BlockSizes> blocks);

struct BlockIndex {
    std::size_t stream_size = 0;  // bytes before the index
    std::vector<std::uint64_t> compressed;
    std::vector<std::uint64_t> uncompressed;
};

std::optional<BlockIndex> find_block_index(std::span<const std::uint8_t> region);

// Inflates a written region: in parallel through its index when it has a
// valid one, else as one stream.
std::expected<InflatedBytes, InflateFailure> inflate_region(std::span<const std::uint8_t> region,
                                                            std::size_t max_output);

}  // namespace kelvanor::telemetry::kln
