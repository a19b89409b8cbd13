/*
 * Builds telemetry files and laps in memory for the video tests, without reading anything from
 * disk. Positions, often made by clip_video, go into video_file, which lays out the channels and
 * creates the file; video_lap calls it and wraps the result in a lap handle. Timestamps and clip
 * positions share one step constant, so the two clocks advance together.
 */
#pragma once
// A lap driven straight at 10 m/s, sampled every 0.1 s, whose samples carry the video positions
// a test gives (one per sample; none for a sample without video); the samples a test names have
// no distance.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "telemetry-lib/laps/lap.hpp"
#include "telemetry-lib/telemetry_files/building.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file.hpp"

namespace kelvanor::desk::testing {

// Used for the timestamps and by clip_video, so changing it moves both; expected times in the
// tests count on 0.1 s.
inline constexpr double video_lap_step_s = 0.1;

// Passing no positions at all gives a file without recorded video, which differs from a list whose
// entries are all empty. The sample count sets the length of every channel, and positions should
// have that same length.
inline telemetry::FileHandle video_file(std::vector<std::string> clips,
                                        std::optional<telemetry::VideoPositions> positions,
                                        std::size_t samples,
                                        const std::vector<std::size_t>& without_distance = {}) {
    using namespace telemetry;
    std::vector<double> times(samples);
    std::vector<std::optional<double>> distance(samples), speed(samples), heading(samples),
        lat(samples), lon(samples);
    for (std::size_t i = 0; i < samples; ++i) {
        times[i] = video_lap_step_s * static_cast<double>(i);
        // Distance follows from speed and time: sample 3 is at 0.3 s and 3 m.
        distance[i] = 10.0 * times[i];
        speed[i] = 10.0;
        heading[i] = 90.0;
        lat[i] = 45.0;
        // Longitude grows while latitude stays put, so the path runs east, in agreement with the
        // heading of 90.
        lon[i] = 7.0 + 1e-5 * static_cast<double>(i);
    }
    // Runs after the fill, which would otherwise set the values again. at() throws for an index
    // past the last sample.
    for (std::size_t i : without_distance)
        distance.at(i).reset();
    // The system name "test" has to match the one given to MandatoryChannelNames below, or the
    // mandatory channels would be looked up under other names.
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
    // Takes over times, channels and positions by move, so they can't be read after this.
    TelemetrySamples built{
        .display_name = "video lap",
        .start_time = std::nullopt,
        .timestamps = std::move(times),
        .channels = std::move(channels),
        .mandatory_channel_names = MandatoryChannelNames::for_system("test"),
        .video_files = clips,
        .video_positions = std::move(positions),
        .finish_point = std::nullopt,
        .metadata = {},
        .is_exact = false,
        .source = TelemetrySource::Other,
    };
    auto file = TelemetryFile::from_samples(std::move(built));
    // A refused file means the fixture itself is broken, so the whole test process ends rather
    // than one test failing with a misleading result.
    if (!file) {
        std::fprintf(stderr, "fixture file refused: %s\n", file.error().message.c_str());
        std::abort();
    }
    return std::make_shared<const TelemetryFile>(std::move(*file));
}

// The lap over every sample of the file.
inline telemetry::LapHandle video_lap(std::vector<std::string> clips,
                                      std::optional<telemetry::VideoPositions> positions,
                                      std::size_t samples,
                                      const std::vector<std::size_t>& without_distance = {}) {
    auto lap = std::make_shared<telemetry::Lap>();
    // Copies clips here because the next line moves them into the lap; swapping the two lines
    // would give the file an empty list.
    lap->file = video_file(clips, std::move(positions), samples, without_distance);
    lap->attached_name_list = std::move(clips);
    lap->start = 0;
    // The bounds are sample indices with the last one included: 11 samples give 0 to 10. At least
    // one sample is needed, as the subtraction is unsigned.
    lap->end = static_cast<double>(samples - 1);
    lap->kind = telemetry::LapType::regular(1);
    return telemetry::LapHandle{telemetry::LapHandleKind::Lap, lap};
}

// Video of clip 0 at the sample's own time plus `offset_s`, for samples first..last.
inline telemetry::VideoPositions clip_video(std::size_t samples, std::size_t first,
                                            std::size_t last, double offset_s = 0.0,
                                            std::uint64_t clip = 0) {
    // Entries start empty, so samples outside first..last have no video. The last index is
    // included but capped by the sample count. With an offset of 30 s, sample 10 gets (30 + 1.0) *
    // 1e6 = 31'000'000 microseconds.
    telemetry::VideoPositions positions(samples);
    for (std::size_t i = first; i <= last && i < samples; ++i)
        positions[i] =
            telemetry::VideoPosition{clip, (offset_s + video_lap_step_s * double(i)) * 1e6};
    return positions;
}

}  // namespace kelvanor::desk::testing
