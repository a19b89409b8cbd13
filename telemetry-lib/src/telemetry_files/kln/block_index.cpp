/*
 * Inflates a region by its trailing block index where that works, and as a single stream
 * otherwise. The index is read from its end: the closing magic, then the length that leads back to
 * its start, then the entries.
 */
#include "telemetry_files/kln/block_index.hpp"

#include <cstring>

#include "telemetry-lib/util/little_endian.hpp"

namespace kelvanor::telemetry::kln {
namespace {

constexpr char index_magic[8] = {'K', 'L', 'N', 'I', 'D', 'X', '0', '1'};

using little_endian::load_u64;

}  // namespace

std::optional<BlockIndex> find_block_index(std::span<const std::uint8_t> region) {
    const std::size_t size = region.size();
    if (size < 40 || std::memcmp(region.data() + size - 8, index_magic, 8) != 0) {
        return std::nullopt;
    }
    const std::uint64_t length = load_u64(region.data() + size - 16);
    if (length < 40 || length > size) {
        return std::nullopt;
    }
    const std::uint8_t* start = region.data() + (size - length);
    if (std::memcmp(start, index_magic, 8) != 0) {
        return std::nullopt;
    }
    const std::uint64_t count = load_u64(start + 8);
    // Bounding count by division first keeps 16 * count from overflowing. Two blocks need a length
    // of exactly 32 + 32 = 64 bytes.
    if (count == 0 || count > (length - 32) / 16 || length != 32 + 16 * count) {
        return std::nullopt;
    }
    BlockIndex index;
    index.stream_size = size - static_cast<std::size_t>(length);
    for (std::uint64_t i = 0; i < count; ++i) {
        // Sizes are stored in pairs: for i = 1 the compressed size is at byte 32 and the
        // uncompressed one at 40.
        index.compressed.push_back(load_u64(start + 16 + 16 * i));
        index.uncompressed.push_back(load_u64(start + 24 + 16 * i));
    }
    return index;
}

std::expected<InflatedBytes, InflateFailure> inflate_region(std::span<const std::uint8_t> region,
                                                            std::size_t max_output) {
    if (const auto index = find_block_index(region)) {
        auto fast = inflate_blocks_in_parallel(region.first(index->stream_size), index->compressed,
                                               index->uncompressed, max_output);
        // An index of the right form may still not fit the stream, so a failure here is dropped,
        // not returned.
        if (fast) {
            return std::move(*fast);
        }
    }
    return inflate_raw(region, max_output);
}

}  // namespace kelvanor::telemetry::kln
