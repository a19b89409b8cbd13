#pragma once

// Sources for the series tests: the real logger files, and small files built
// in memory so that gaps, single samples and constant channels show plainly.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "telemetry-lib/telemetry_files/importers/open_telemetry_file.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file.hpp"

namespace kelvanor::analysis::testing {

inline telemetry::TelemetryFile open_testdata(const std::string& relative) {
    auto file = telemetry::open_telemetry_file(std::string(KELVANOR_TESTDATA_DIR) + "/" + relative);
    if (!file) {
        ADD_FAILURE() << relative << " does not open: " << file.error().text();
        std::abort();
    }
    return *file;
}

struct BuiltChannel {
    std::string name;
    std::vector<std::optional<double>> values;
};

struct BuiltColumn {
    std::string name;
    telemetry::ChannelValues values;
};

// A file of channels of system "test", of any value kind, at the given sample times.
inline telemetry::TelemetryFile built_columns_file(std::vector<double> times,
                                                   const std::vector<BuiltColumn>& channels) {
    auto samples = telemetry::TelemetrySamples::with_names(
        telemetry::MandatoryChannelNames::for_system("test"));
    const std::size_t rows = times.size();
    samples.timestamps = std::move(times);
    // The mandatory roles, unsampled: the tests read only their own channels.
    for (const char* role : {"speed", "heading", "latitude", "longitude", "distance"}) {
        samples.channels.push_back({.values = telemetry::ChannelValues::from_optional_floats(
                                        std::vector<std::optional<double>>(rows)),
                                    .name = {"test", role},
                                    .unit = telemetry::CanonicalUnit::None});
    }
    for (const auto& channel : channels) {
        samples.channels.push_back({.values = channel.values,
                                    .name = {"test", channel.name},
                                    .unit = telemetry::CanonicalUnit::None});
    }
    auto file = telemetry::TelemetryFile::from_samples(std::move(samples));
    if (!file) {
        ADD_FAILURE() << "the built file is refused: " << file.error().message;
        std::abort();
    }
    return *file;
}

// A file of float channels of system "test" at the given sample times.
inline telemetry::TelemetryFile built_file(std::vector<double> times,
                                           const std::vector<BuiltChannel>& channels) {
    std::vector<BuiltColumn> columns;
    for (const auto& channel : channels) {
        columns.push_back(
            {channel.name, telemetry::ChannelValues::from_optional_floats(channel.values)});
    }
    return built_columns_file(std::move(times), columns);
}

// Float channels of the file whose every sample is present and finite.
inline std::vector<telemetry::ChannelName> dense_float_channels(
    const telemetry::TelemetryFile& file, std::size_t wanted) {
    std::vector<telemetry::ChannelName> names;
    const auto state = file.storage().read();
    for (const auto& channel : *state->channels) {
        const auto& values = channel.values;
        if (values.is_int() || values.size() != file.sample_count() || values.size() < 2) {
            continue;
        }
        bool dense = true;
        for (std::uint64_t i = 0; i < values.size() && dense; ++i) {
            dense = values.is_present(i) && std::isfinite(values.dense_floats()[i]);
        }
        if (dense) {
            names.push_back(channel.name);
        }
        if (names.size() == wanted) {
            break;
        }
    }
    return names;
}

// The channel's samples as the file holds them.
inline std::vector<double> dense_values(const telemetry::TelemetryFile& file,
                                        const telemetry::ChannelName& name) {
    const auto state = file.storage().read();
    const auto* channel = state->find_channel(name);
    const auto floats = channel->values.dense_floats();
    return {floats.begin(), floats.end()};
}

}  // namespace kelvanor::analysis::testing
