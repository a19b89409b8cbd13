#pragma once

// The coordinates a paged lap query walks: the sample indices of a range
// moved by a fraction. (A paged optimal-lap query reads its listed positions
// straight from the lap's own list.)

#include <cstdint>
#include <optional>
#include <vector>

namespace kelvanor::analysis {

class SampleCoordinates {
  public:
    // first + offset, first + 1 + offset, ... up to last + offset inclusive;
    // nothing when last < first.
    static SampleCoordinates of_range(std::uint64_t first, std::uint64_t last, double offset);

    // The next coordinate, or nothing at the end.
    std::optional<double> next();
    // Skips `skipped` coordinates (at least one) and yields the one after
    // them; a range skips without computing what it passes over.
    std::optional<double> nth(std::uint64_t skipped);

  private:
    std::uint64_t position_ = 0;  // next range index
    std::uint64_t end_ = 0;       // one past the last range index
    double offset_ = 0.0;
};

// Coordinates relative to a lap's start as fractional sample indices of the
// lap's file, in order.
std::vector<double> lap_to_file_indices(const std::vector<double>& coordinates, double lap_start);

}  // namespace kelvanor::analysis
