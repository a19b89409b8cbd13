/*
 * Lays out the index as a magic, the block count, a pair of sizes for each block, the total length
 * and the same magic again.
 */
#include "support/kln_block_index_writing.hpp"

#include "telemetry-lib/util/little_endian.hpp"

namespace kelvanor::telemetry::kln {

std::vector<std::uint8_t> encode_block_index(std::span<const ParallelDeflater::BlockSizes> blocks) {
    constexpr char magic[8] = {'K', 'L', 'N', 'I', 'D', 'X', '0', '1'};
    std::vector<std::uint8_t> out(magic, magic + 8);
    little_endian::append_u64(out, blocks.size());
    for (const auto& block : blocks) {
        little_endian::append_u64(out, block.compressed);
        little_endian::append_u64(out, block.uncompressed);
    }
    // The total includes this field and the closing magic, 8 bytes each: with two blocks 48 bytes
    // stand so far, and 64 is written.
    little_endian::append_u64(out, out.size() + 16);
    out.insert(out.end(), magic, magic + 8);
    return out;
}

}  // namespace kelvanor::telemetry::kln
