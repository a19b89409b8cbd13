#pragma once

// The block index that native files of earlier builds carry after their
// DEFLATE stream (telemetry_files/kln/block_index.hpp), which the writer no
// longer appends: the tests and the fuzzer build such files with it.

#include <cstdint>
#include <span>
#include <vector>

#include "telemetry_files/kln/raw_deflate.hpp"

namespace kelvanor::telemetry::kln {

std::vector<std::uint8_t> encode_block_index(std::span<const ParallelDeflater::BlockSizes> blocks);

}  // namespace kelvanor::telemetry::kln
