#pragma once

#include <cstdint>
#include <optional>

#include "telemetry-lib/telemetry_files/telemetry_file_state.hpp"

namespace kelvanor::telemetry {

// A segment of samples [start, end) between discontinuities.
struct SegmentBounds {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    friend bool operator==(const SegmentBounds&, const SegmentBounds&) = default;
};

// The segment that holds fractional index x; nothing when x is not a finite
// position inside the file or lies between the last sample of one segment and
// the first of the next.
std::optional<SegmentBounds> segment_bounds(const TelemetryFileState& state, double x);

// The nearest present samples of a set around x inside one segment: the
// largest in [start, floor(x)] and the smallest in [ceil(x), end).
struct PresentBracket {
    bool has_lower = false;
    bool has_upper = false;
    std::uint64_t lower = 0;
    std::uint64_t upper = 0;
};

PresentBracket bracket_in_segment(const PresentSamples& present, const SegmentBounds& segment,
                                  double x);

// The two present samples of a channel around x and the fraction between them.
struct NeighbourSamples {
    std::uint64_t lower = 0;
    std::uint64_t upper = 0;
    double fraction = 0.0;
    friend bool operator==(const NeighbourSamples&, const NeighbourSamples&) = default;
};

// A fractional index placed in the file once, for reading many channels there:
// its segment (when it has one) and the time at x used to weight neighbours.
struct FractionalPosition {
    double x = 0.0;
    std::optional<SegmentBounds> segment;
    double time = 0.0;  // not-a-number when x is no valid index
};

FractionalPosition place_fraction(const TelemetryFileState& state, double x);

// The present samples of channel k that carry its value at x, weighted by time,
// inside x's segment and never across a gap longer than the channel's gap
// threshold. Nothing when the channel has no value there.
std::optional<NeighbourSamples> neighbour_samples(const TelemetryFileState& state,
                                                  const FractionalPosition& position,
                                                  std::size_t channel);

// a + (b - a) t, clamped to the range between a and b.
double lerp_clamped(double a, double b, double t);

// Degrees on a circle: the shorter way from `from` to `to`, result in [0, 360).
double interpolate_heading(double from, double to, double fraction);

// The time at fractional index x inside one segment (not-a-number outside).
double time_at_fraction(const TelemetryFileState& state, double x);

}  // namespace kelvanor::telemetry
