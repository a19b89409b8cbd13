/*
 * Computes the channels sample by sample, builds a telemetry file from them and wraps each file in
 * a single lap spanning it. Distance and longitude come from one running total of the speed, so
 * they stay consistent with each other. The lap's position sets the seed, which drives both the
 * noise and the length of the speed wave.
 */
#pragma once
// Laps made in code for the page benchmarks: each a file of its own, `samples` samples at 1 kHz
// along a straight road, its speed a wave with noise that differs a little from lap to lap.

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "telemetry-lib/laps/lap.hpp"
#include "telemetry-lib/telemetry_files/building.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file.hpp"
#include "telemetry-lib/util/geo_constants.hpp"

namespace kelvanor::desk::bench {

inline telemetry::FileHandle synthetic_lap_file(std::uint64_t samples, unsigned seed) {
    using namespace telemetry;
    constexpr double kRateHz = 1000.0;
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, 0.6);
    std::vector<double> times(samples);
    std::vector<std::optional<double>> lat(samples), lon(samples), speed(samples),
        distance(samples), heading(samples);
    double travelled = 0.0;
    for (std::uint64_t i = 0; i < samples; ++i) {
        const double t = static_cast<double>(i) / kRateHz;
        // Swings between 25 and 65 before noise. The seed stretches the wave: the sine's divisor
        // is 7 s for seed 1 and 8 s for seed 2.
        const double v = 45.0 + 20.0 * std::sin(t / (6.0 + seed)) + noise(random);  // m/s
        times[i] = t;
        speed[i] = v;
        // Stays between 50 and 130 degrees; adding 360 before the remainder would keep a wider
        // swing from going negative.
        heading[i] = std::fmod(90.0 + 40.0 * std::sin(t / 9.0) + 360.0, 360.0);
        // Stored before this sample's step is added, so the first sample lies at distance 0.
        distance[i] = travelled;
        lat[i] = 45.0;
        lon[i] = 7.0 + travelled / metres_per_degree;
        travelled += v / kRateHz;
    }
    auto channel = [](std::string name, const std::vector<std::optional<double>>& values,
                      CanonicalUnit unit) {
        return TelemetryChannel{ChannelValues::from_optional_floats(values),
                                ChannelName("test", std::move(name)), unit};
    };
    std::vector<TelemetryChannel> channels;
    channels.push_back(channel("speed", speed, CanonicalUnit::Speed));
    channels.push_back(channel("heading", heading, CanonicalUnit::Angle));
    channels.push_back(channel("latitude", lat, CanonicalUnit::Angle));
    channels.push_back(channel("longitude", lon, CanonicalUnit::Angle));
    channels.push_back(channel("distance", distance, CanonicalUnit::Distance));
    // The system name matches the one given to each channel above; change them together.
    TelemetrySamples built =
        TelemetrySamples::with_names(MandatoryChannelNames::for_system("test"));
    built.display_name = "synthetic";
    built.timestamps = std::move(times);
    built.channels = std::move(channels);
    auto file = TelemetryFile::from_samples(std::move(built));
    if (!file)
        return nullptr;
    return std::make_shared<const TelemetryFile>(std::move(*file));
}

// `count` laps of `samples` samples each; empty when a file is refused.
inline std::vector<telemetry::LapPtr> synthetic_laps(std::size_t count, std::uint64_t samples) {
    std::vector<telemetry::LapPtr> laps;
    for (std::size_t k = 0; k < count; ++k) {
        auto lap = std::make_shared<telemetry::Lap>();
        lap->file = synthetic_lap_file(samples, static_cast<unsigned>(k + 1));
        // One refused file discards the laps already built, so callers get the full count or
        // nothing.
        if (!lap->file)
            return {};
        lap->start = 0.0;
        // The end is the index of the last sample, not a time or a count: 60,000 samples give
        // 59,999. `samples` must be at least 1, as the unsigned subtraction would wrap at 0.
        lap->end = static_cast<double>(samples - 1);
        lap->kind = telemetry::LapType::regular(k + 1);
        laps.push_back(std::move(lap));
    }
    return laps;
}

}  // namespace kelvanor::desk::bench
