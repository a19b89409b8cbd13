/*
 * Marks the path points that come just after a gap in their file's recording. Each key is looked
 * up as a sample, and whole positions are checked against the file's list of discontinuities,
 * which is asked for once and kept in the cache. The gap state remembers the last file and
 * position checked, so it must be passed on for keys handled in order.
 */
#include "kelvanor-desk/widgets/track_map/discontinuity_flags.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kelvanor::desk {
namespace {

constexpr double epsilon = std::numeric_limits<double>::epsilon();
constexpr std::uint64_t largest = std::numeric_limits<std::uint64_t>::max();

bool is_whole_position(double position) {
    return std::isfinite(position) && position >= 0.0 &&
           std::abs(position - std::trunc(position)) <= epsilon;
}

// As a double, the largest value rounds up to 2^64, so any position below it fits the integer
// cast, which would be undefined beyond that range.
std::uint64_t saturated(double position) {
    return position >= static_cast<double>(largest) ? largest
                                                    : static_cast<std::uint64_t>(position);
}

const std::vector<std::uint64_t>& file_discontinuities(const void* file,
                                                       const FileDiscontinuities& ask,
                                                       DiscontinuityCache& cache) {
    // Files are matched by address, and an empty list is cached like any other.
    for (const auto& [cached, positions] : cache)
        if (cached == file)
            return positions;
    cache.emplace_back(file, ask(file));
    return cache.back().second;
}

// After position 10, a sample at 14 in the same file is flagged when a discontinuity lies anywhere
// in 11 to 14. The same position again gives an empty range, 15 to 14, and no flag.
bool flag_point(const PathPointSample& sample, const FileDiscontinuities& ask,
                DiscontinuityCache& cache, PathGapState& gap) {
    const auto& positions = file_discontinuities(sample.file, ask, cache);
    const std::uint64_t c = saturated(sample.position);
    std::uint64_t d = c;
    // Within one file, every position after the previous one up to this one may hold the gap;
    // going backwards only this very position counts.
    if (gap.present && gap.file == sample.file && c >= gap.previous)
        d = gap.previous == largest ? largest : gap.previous + 1;
    gap = {true, sample.file, c};
    // The binary search needs the positions in ascending order.
    const auto first = std::lower_bound(positions.begin(), positions.end(), d);
    return first != positions.end() && *first <= c;
}

}  // namespace

std::vector<bool> discontinuity_flags(std::span<const std::size_t> keys,
                                      const PathPointLookup& lookup,
                                      const FileDiscontinuities& discontinuities,
                                      DiscontinuityCache& cache, PathGapState& gap) {
    std::vector<bool> flags;
    flags.reserve(keys.size());
    for (std::size_t key : keys) {
        const auto sample = lookup(key);
        // A key without a sample, or with a fractional position, gets false and leaves the gap
        // state alone, so the next whole position still covers the stretch skipped here.
        flags.push_back(sample && is_whole_position(sample->position) &&
                        flag_point(*sample, discontinuities, cache, gap));
    }
    return flags;
}

}  // namespace kelvanor::desk
