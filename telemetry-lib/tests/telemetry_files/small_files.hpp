/*
 * Builds small telemetry files in memory, so that a test need state only the columns it cares
 * about. The channel helpers make single columns in system "t", samples_with puts them behind the
 * five mandatory ones, and build turns the result into a TelemetryFile. Samples are plain data
 * until build is called, so a test makes its changes, such as a finish point or a replaced
 * channel, before that step.
 */
#pragma once

#include <optional>
#include <set>
#include <vector>

#include "telemetry-lib/telemetry_files/telemetry_file.hpp"

namespace kelvanor::telemetry::testing {

inline ChannelName named(const char* name) {
    return ChannelName("t", name);
}

inline TelemetryChannel float_channel(const char* name, std::vector<std::optional<double>> values,
                                      CanonicalUnit unit = CanonicalUnit::None) {
    return {ChannelValues::from_optional_floats(values), named(name), unit};
}

inline TelemetryChannel int_channel(const char* name,
                                    std::vector<std::optional<std::int64_t>> values) {
    return {ChannelValues::from_optional_ints(values), named(name), CanonicalUnit::Count};
}

// Samples with the five mandatory channels of system "t" (every value present,
// distance = index) and any extra channels.
inline TelemetrySamples samples_with(std::vector<double> timestamps,
                                     std::vector<TelemetryChannel> extra = {}) {
    // Taken before timestamps is moved into the result below. The mandatory columns all get this
    // length, while extra columns are taken as they come.
    const std::size_t n = timestamps.size();
    std::vector<std::optional<double>> zeros(n, 0.0);
    std::vector<std::optional<double>> distance(n);
    for (std::size_t i = 0; i < n; ++i) {
        distance[i] = static_cast<double>(i);
    }
    std::vector<TelemetryChannel> channels = {
        float_channel("speed", zeros, CanonicalUnit::Speed),
        float_channel("heading", zeros, CanonicalUnit::Angle),
        float_channel("latitude", zeros, CanonicalUnit::Angle),
        float_channel("longitude", zeros, CanonicalUnit::Angle),
        float_channel("distance", distance, CanonicalUnit::Distance),
    };
    // Extra channels follow the mandatory ones, so the first of them has index 5.
    for (auto& channel : extra) {
        channels.push_back(std::move(channel));
    }
    return TelemetrySamples{.display_name = std::nullopt,
                            .start_time = std::nullopt,
                            .timestamps = std::move(timestamps),
                            .channels = std::move(channels),
                            .mandatory_channel_names = MandatoryChannelNames::for_system("t"),
                            .video_files = {},
                            .video_positions = std::nullopt,
                            .finish_point = std::nullopt,
                            .metadata = {},
                            .is_exact = false,
                            .source = TelemetrySource::Csv};
}

// Replaces a mandatory channel (by name) in samples.
inline void replace_channel(TelemetrySamples& samples, TelemetryChannel channel) {
    // The first channel with the same name is overwritten in place and keeps its index. Without a
    // match the channel is appended.
    for (auto& existing : samples.channels) {
        if (existing.name == channel.name) {
            existing = std::move(channel);
            return;
        }
    }
    samples.channels.push_back(std::move(channel));
}

inline TelemetryFile build(TelemetrySamples samples) {
    auto file = TelemetryFile::from_samples(std::move(samples));
    // A refused build becomes an exception that carries the error's message, so callers get a
    // plain TelemetryFile and need no check.
    if (!file) {
        throw std::runtime_error(file.error().message);
    }
    return *file;
}

// One flag per sample, set at each cut; a cut beyond the samples lengthens the
// list to reach it.
inline std::vector<bool> cut_flags(std::uint64_t samples, const std::set<std::uint64_t>& cuts) {
    // The set is sorted, so its last element is the largest cut and needs that index plus one
    // flags: 3 samples with cuts {1, 5} give 6 flags. The empty set is handled first because it
    // has no last element to read.
    std::vector<bool> flags(cuts.empty() ? samples : std::max(samples, *cuts.rbegin() + 1));
    for (std::uint64_t cut : cuts) {
        flags[cut] = true;
    }
    return flags;
}

}  // namespace kelvanor::telemetry::testing
