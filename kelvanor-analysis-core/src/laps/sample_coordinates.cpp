/*
 * Walks an inclusive range of sample indices, handing out each one shifted by a fixed offset, and
 * converts lap coordinates to file indices.
 */
#include "kelvanor-analysis-core/laps/sample_coordinates.hpp"

#include <limits>

namespace kelvanor::analysis {

// The range 3 to 5 with offset 0.5 yields 3.5, 4.5 and 5.5, then nothing; last below first yields
// nothing at all.
SampleCoordinates SampleCoordinates::of_range(std::uint64_t first, std::uint64_t last,
                                              double offset) {
    SampleCoordinates coordinates;
    coordinates.position_ = first;
    // A range up to the largest index stops one short rather than wrapping.
    coordinates.end_ = last < first                                        ? first
                       : last == std::numeric_limits<std::uint64_t>::max() ? last
                                                                           : last + 1;
    coordinates.offset_ = offset;
    return coordinates;
}

std::optional<double> SampleCoordinates::next() {
    if (position_ >= end_) {
        return std::nullopt;
    }
    const std::uint64_t at = position_++;
    return static_cast<double>(at) + offset_;
}

std::optional<double> SampleCoordinates::nth(std::uint64_t skipped) {
    // The remaining length is compared with skipped because position_ + skipped could wrap.
    // Skipping past the range leaves it exhausted, and nth(0) equals next().
    position_ = end_ - position_ <= skipped ? end_ : position_ + skipped;
    return next();
}

std::vector<double> lap_to_file_indices(const std::vector<double>& coordinates, double lap_start) {
    std::vector<double> indices;
    indices.reserve(coordinates.size());
    for (const double coordinate : coordinates) {
        indices.push_back(coordinate + lap_start);
    }
    return indices;
}

}  // namespace kelvanor::analysis
