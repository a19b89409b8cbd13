/*
 * Builds laps from made-up telemetry: one helper fills the channels of a file, the next wraps that
 * file in a lap spanning all of it, and the last turns a list of such laps into app entities
 * belonging to an outing. The outing entity has to exist first because its id is passed in when a
 * lap is created, and its own lap list is filled in at the end.
 */
#include "support/lap_fixture.hpp"

#include <cstdio>
#include <cstdlib>

#include "telemetry-lib/telemetry_files/building.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file.hpp"

namespace kelvanor::desk::testing {
namespace {

using namespace telemetry;

FileHandle straight_file(std::size_t samples, double metres_per_second) {
    std::vector<double> times(samples);
    std::vector<std::optional<double>> lat(samples), lon(samples), speed(samples),
        distance(samples), heading(samples);
    for (std::size_t i = 0; i < samples; ++i) {
        times[i] = static_cast<double>(i);
        lat[i] = 45.0;
        // The longitude step does not depend on metres_per_second; the speed and distance channels
        // do. At 10 m/s, sample 3 has distance 30 and longitude 7.0003.
        lon[i] = 7.0 + 1e-4 * static_cast<double>(i);
        speed[i] = metres_per_second;
        heading[i] = 90.0;
        distance[i] = metres_per_second * static_cast<double>(i);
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
    TelemetrySamples built{
        .display_name = "straight",
        .start_time = std::nullopt,
        .timestamps = std::move(times),
        .channels = std::move(channels),
        .mandatory_channel_names = MandatoryChannelNames::for_system("test"),
        .video_files = {},
        .video_positions = std::nullopt,
        .finish_point = std::nullopt,
        .metadata = {},
        .is_exact = false,
        .source = TelemetrySource::Other,
    };
    auto file = TelemetryFile::from_samples(std::move(built));
    // A refused file ends the whole test program with the reason on stderr, since the callers use
    // the returned handle without a check.
    if (!file) {
        std::fprintf(stderr, "fixture file refused: %s\n", file.error().message.c_str());
        std::abort();
    }
    return std::make_shared<const TelemetryFile>(std::move(*file));
}

}  // namespace

telemetry::LapPtr straight_lap(std::size_t samples, double metres_per_second,
                               std::uint64_t number) {
    auto lap = std::make_shared<Lap>();
    lap->file = straight_file(samples, metres_per_second);
    lap->start = 0;
    // The end is the last timestamp, so 5 samples give a lap from 0 to 4. The subtraction is
    // unsigned, so samples must be at least 1.
    lap->end = static_cast<double>(samples - 1);
    lap->kind = LapType::regular(number);
    return lap;
}

// The list holds sample counts: {11, 21} gives laps of 10 and 20 seconds, numbered 1 and 2 in that
// order.
FixtureOuting make_outing(kui::App& app, std::string name, std::vector<std::size_t> lap_samples,
                          bool complete) {
    FixtureOuting made{.outing = app.new_entity_with(LoadedOuting{.name = std::move(name)}),
                       .laps = {}};
    std::uint64_t number = 1;
    for (const auto samples : lap_samples) {
        auto lap = create_outing_lap(app, straight_lap(samples, 10.0, number++), made.outing.id());
        if (complete)
            mark_complete(app, lap);
        made.laps.push_back(lap);
    }
    // The outing gets a copy of the same entity list that the fixture returns, so an index means
    // the same lap in both.
    app.update(made.outing,
               [&](LoadedOuting& outing, kui::Context<LoadedOuting>&) { outing.laps = made.laps; });
    return made;
}

}  // namespace kelvanor::desk::testing
