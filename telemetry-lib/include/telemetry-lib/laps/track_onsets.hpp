#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "telemetry-lib/laps/lap_view.hpp"

namespace kelvanor::telemetry {

enum class OnsetKind : std::uint8_t { Braking = 0, Lift = 1 };

// A point of a lap where a corner begins.
struct Onset {
    double lap_position = 0.0;
    double index = 0.0;     // fractional index into the lap's positioned samples
    double distance = 0.0;  // metres from the first positioned sample
    OnsetKind kind = OnsetKind::Braking;
};

struct DecelerationParameters {
    double threshold = -2.0;   // m/s^2 below which the car decelerates
    double min_length = 30.0;  // metres a zone must cover
};

struct LiftParameters {
    double full_throttle = 0.9;
    double deep_lift = 0.5;
    double min_lift_length = 30.0;
    double brake_window = 40.0;
    double brake_fraction = 0.05;
};

// One value per lap position, or nothing when the lap cannot give the channel.
using OnsetSeries = std::function<std::optional<std::vector<std::optional<double>>>(
    const LapView& lap, const std::vector<double>& positions)>;

// Where the channels of the onset search come from. The longitudinal
// acceleration (m/s^2) is a derived channel whose computation belongs to the
// script channels; throttle and brake default to the lap's standard channels.
struct OnsetChannels {
    OnsetSeries longitudinal_acceleration;
    OnsetSeries throttle;
    OnsetSeries brake;
};

// The lap's standard throttle or brake channel at the positions.
OnsetSeries standard_channel_series(OptionalRole role);

// Braking and lift onsets of a lap, sorted along the lap.
std::vector<Onset> track_onsets(const LapView& lap, const OnsetChannels& channels,
                                const DecelerationParameters& deceleration,
                                const LiftParameters& lift);

}  // namespace kelvanor::telemetry
