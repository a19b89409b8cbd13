#pragma once
// What the driver's feet did along a recorded lap, for colouring the outline built from it: on
// the throttle, on the brake, or neither, with how hard. Taken from the throttle and brake
// channels, or else from the longitudinal acceleration, recorded or derived from the lap's motion
// and averaged over a few metres (accelerating counts as throttle, decelerating as brake, each
// scaled to its largest value in the lap).

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "telemetry-lib/laps/lap.hpp"

namespace kelvanor::desk {

enum class PedalKind : std::uint8_t { unknown = 0, neither = 1, throttle = 2, brake = 3 };

struct PedalState {
    PedalKind kind = PedalKind::unknown;
    double intensity = 0.0;
    friend bool operator==(const PedalState&, const PedalState&) = default;
};

// From a throttle and a brake value (absent or not finite: 0), each clamped to 0..1: the brake
// when it is the larger, else the throttle when pressed, else neither.
PedalState pedal_state_of(std::optional<double> throttle, std::optional<double> brake);

// Signed values scaled to the largest of their side: positive ones are throttle, negative ones
// brake, zero and non-finite ones neither (with the value as intensity).
std::vector<PedalState> signed_pedal_states(std::span<const std::optional<double>> values);

// The lap's whole samples that have a GPS position, in order: the points of an outline built from
// it.
std::vector<std::uint64_t> positioned_lap_samples(const telemetry::Lap& lap);

// The lap's longitudinal acceleration derived from its motion, at each of the given whole samples
// (absent where the lap gives none); none when the lap cannot derive it.
std::optional<std::vector<std::optional<double>>> derived_longitudinal_g(
    const telemetry::Lap& lap, std::span<const std::uint64_t> samples);

// One state per whole sample of the lap that has a GPS position, in order; none when the lap
// records no pedals and yields no longitudinal acceleration.
std::optional<std::vector<PedalState>> lap_pedal_states(const telemetry::Lap& lap);

// One state per outline point of an existing track, from a lap driven on it: each point takes the
// state of the lap's sample whose distance into the lap is nearest to the point's distance along
// the outline (the earlier sample on a tie). Every point is "neither" without a lap, without its
// pedal states, or without a distance at each of its samples.
std::vector<PedalState> pedal_states_along(const telemetry::Lap* lap,
                                           std::span<const double> outline_distances);

// How strongly a pedal colour shows: sqrt(min(intensity, 1)) * 0.55 + 0.45, and 0 for an
// intensity that is zero, negative or not a finite number.
float pedal_alpha(double intensity);

}  // namespace kelvanor::desk
