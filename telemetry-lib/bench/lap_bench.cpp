// Lap detection over a long outing, optimal lap assembly and lap view reads.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "telemetry-lib/laps/lap_detector.hpp"
#include "telemetry-lib/laps/optimal_lap.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file.hpp"
#include "telemetry-lib/track/track_geometry.hpp"

namespace kelvanor::telemetry {
namespace {

// Measures lap detection, optimal lap assembly and channel reads from a lap, using a synthetic car
// that drives round a circle. on_circle places both the track outline and the car's samples, so
// the driven line follows the track. outing makes the file and circuit the track; regular_laps
// runs the detector over both to supply laps to the last two benchmarks. These inputs are built
// before the timed loops.
constexpr double kPi = 3.14159265358979323846;
constexpr Point kCentre{43.8, -88.0};
constexpr double kRadius = 600.0;  // a 3.8 km oval

// Angle 0 lies east of the centre and 90 north. A degree of longitude is shorter than one of
// latitude by the cosine of the latitude, so the east offset is divided by it; without that the
// circle would be squeezed from east to west.
Point on_circle(double degrees) {
    const double a = degrees * kPi / 180.0;
    return Point{kCentre.lat + kRadius * std::sin(a) / metres_per_degree,
                 kCentre.lon + kRadius * std::cos(a) /
                                   (metres_per_degree * std::cos(kCentre.lat * kPi / 180.0))};
}

TrackHandle circuit() {
    std::vector<Point> outline;
    // Gives 181 points; the one at 360 repeats the one at 0 and closes the outline.
    for (int k = 0; k <= 360; k += 2) {
        outline.push_back(on_circle(k));
    }
    std::vector<Sector> sectors{{std::nullopt, on_circle(0)},
                                {std::nullopt, on_circle(120)},
                                {std::nullopt, on_circle(240)}};
    const Point finish = on_circle(0);
    return std::make_shared<const Track>(finish.lat, finish.lon, std::move(outline),
                                         std::move(sectors), "bench oval");
}

// An outing of the given length at 60 Hz with laps of about 90 s, their
// speed varying a little from lap to lap.
FileHandle outing(double seconds) {
    const auto n = static_cast<std::size_t>(seconds * 60.0);
    std::vector<double> times(n);
    std::vector<double> lat(n), lon(n), speed(n), heading(n), distance(n);
    // Starting 20 degrees before the finish puts a short run-in ahead of the first crossing.
    double angle = -20.0;
    double travelled = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
        times[i] = static_cast<double>(i) / 60.0;
        // The angle is not wrapped at 360, so the sine's argument moves on by 1.7 radians per lap
        // and the lap time wanders between 84 and 92 s. At 88 s the step is 360 / 88 / 60, about
        // 0.068 degrees per sample.
        const double lap_seconds = 88.0 + 4.0 * std::sin(angle / 360.0 * 1.7);
        const double step = 360.0 / lap_seconds / 60.0;
        const Point p = on_circle(angle);
        lat[i] = p.lat;
        lon[i] = p.lon;
        // Arc length per sample times 60 samples a second gives metres per second, about 42.8 at
        // 88 s a lap. The distance adds up the same arc, so the two channels agree.
        speed[i] = step * kPi / 180.0 * kRadius * 60.0;
        // angle + 90 starts at 70 and only grows, so fmod never sees a negative value and the
        // result stays below 360.
        heading[i] = std::fmod(angle + 90.0, 360.0);
        travelled += step * kPi / 180.0 * kRadius;
        distance[i] = travelled;
        angle += step;
    }
    auto channel = [](const char* name, std::vector<double> values, CanonicalUnit unit) {
        return TelemetryChannel{ChannelValues::floats(std::move(values)),
                                ChannelName("bench", name), unit};
    };
    std::vector<TelemetryChannel> channels;
    channels.push_back(channel("speed", std::move(speed), CanonicalUnit::Speed));
    channels.push_back(channel("heading", std::move(heading), CanonicalUnit::Angle));
    channels.push_back(channel("latitude", std::move(lat), CanonicalUnit::Angle));
    channels.push_back(channel("longitude", std::move(lon), CanonicalUnit::Angle));
    channels.push_back(channel("distance", std::move(distance), CanonicalUnit::Distance));
    TelemetrySamples samples{
        .display_name = "bench",
        .start_time = std::nullopt,
        .timestamps = std::move(times),
        .channels = std::move(channels),
        .mandatory_channel_names = MandatoryChannelNames::for_system("bench"),
        .video_files = {},
        .video_positions = std::nullopt,
        .finish_point = std::nullopt,
        .metadata = {},
        .is_exact = false,
        .source = TelemetrySource::Other,
    };
    return std::make_shared<const TelemetryFile>(*TelemetryFile::from_samples(std::move(samples)));
}

void BM_DetectLapsOfAnHourAt60Hz(benchmark::State& state) {
    const FileHandle file = outing(3600.0);
    const TrackHandle track = circuit();
    std::size_t laps = 0;
    for (auto _ : state) {
        // Building the detector is part of the timed work.
        auto found = LapDetector::from_track(file, track).detect_all_laps();
        laps = found.size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["laps"] = static_cast<double>(laps);
    state.counters["samples"] = static_cast<double>(file->sample_count());
}
BENCHMARK(BM_DetectLapsOfAnHourAt60Hz)->Unit(benchmark::kMillisecond);

std::vector<LapPtr> regular_laps(const FileHandle& file, const TrackHandle& track,
                                 std::size_t count) {
    std::vector<LapPtr> laps;
    // Takes the first count regular laps in the order detected, moving each out of the list. An
    // outing with too few gives a shorter result.
    for (Lap& lap : LapDetector::from_track(file, track).detect_all_laps()) {
        if (lap.kind.is_regular() && laps.size() < count) {
            laps.push_back(std::make_shared<const Lap>(std::move(lap)));
        }
    }
    return laps;
}

void BM_OptimalLapOf50Laps(benchmark::State& state) {
    // Even at 92 s a lap, this time less the run-in covers 51 full laps, enough to choose 50 from.
    const FileHandle file = outing(52 * 92.0);
    const TrackHandle track = circuit();
    const auto laps = regular_laps(file, track, 50);
    for (auto _ : state) {
        auto optimal = OptimalLap::from_laps(laps);
        benchmark::DoNotOptimize(optimal);
    }
    state.counters["laps"] = static_cast<double>(laps.size());
}
BENCHMARK(BM_OptimalLapOf50Laps)->Unit(benchmark::kMillisecond);

void BM_LapViewChannelReadsAtRandomPositions(benchmark::State& state) {
    const FileHandle file = outing(400.0);
    // 400 s covers at least four full laps. One regular lap must be found, because front() needs a
    // non-empty list.
    const auto laps = regular_laps(file, circuit(), 1);
    const Lap& lap = *laps.front();
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> where(0.0, lap.length());
    // Positions are drawn ahead so that the random generator stays out of the timing. The size is
    // a power of two, which lets & 4095 wrap the index: 4096 goes back to 0.
    std::vector<double> positions(4096);
    for (double& p : positions) {
        p = where(random);
    }
    const ChannelName speed("bench", "speed");
    std::size_t i = 0;
    for (auto _ : state) {
        auto value = lap.channel_value_at(positions[i++ & 4095], speed);
        benchmark::DoNotOptimize(value);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_LapViewChannelReadsAtRandomPositions);

}  // namespace
}  // namespace kelvanor::telemetry

BENCHMARK_MAIN();
