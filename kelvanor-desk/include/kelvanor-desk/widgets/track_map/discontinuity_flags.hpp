#pragma once
// Where the track map splits a lap's path: before every point that follows a discontinuity in the
// recorded data (a gap between two consecutive points of one file, or a discontinuity at the
// point itself), so that no drawn segment bridges missing data.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace kelvanor::desk {

// The file a path point was read from (compared by identity) and its sample position.
struct PathPointSample {
    const void* file = nullptr;
    double position = 0.0;
};
using PathPointLookup = std::function<std::optional<PathPointSample>(std::size_t key)>;
// The ascending discontinuity positions of a file; asked once per file within one pass.
using FileDiscontinuities = std::function<std::vector<std::uint64_t>(const void* file)>;

using DiscontinuityCache = std::vector<std::pair<const void*, std::vector<std::uint64_t>>>;

struct PathGapState {
    bool present = false;
    const void* file = nullptr;
    std::uint64_t previous = 0;
};

// One flag per key. A key without a sample, or at a position that is not a whole non-negative
// number, is never flagged and leaves the gap state alone.
std::vector<bool> discontinuity_flags(std::span<const std::size_t> keys,
                                      const PathPointLookup& lookup,
                                      const FileDiscontinuities& discontinuities,
                                      DiscontinuityCache& cache, PathGapState& gap);

}  // namespace kelvanor::desk
