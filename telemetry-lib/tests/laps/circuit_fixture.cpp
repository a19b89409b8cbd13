/*
 * Builds synthetic outings on a circular circuit and the track that goes with them. The driving
 * calls append samples to parallel vectors of times, positions and headings while a clock and an
 * angle run on, so the order of calls is the course of the outing. build_prefix turns the first
 * samples into a telemetry file, deriving speed and distance from the positions, and leaves the
 * builder unchanged, so one outing can be built at several lengths.
 */
#include "laps/circuit_fixture.hpp"

#include <cmath>
#include <cstdio>

#include "telemetry-lib/telemetry_files/building.hpp"
#include "telemetry-lib/track/track_geometry.hpp"
#include "telemetry_files/small_files.hpp"

namespace kelvanor::telemetry::testing {

namespace {
constexpr double kPi = 3.14159265358979323846;
}

Point circuit_point(const CircuitSpec& spec, double angle_degrees, double offset) {
    const double a = angle_degrees * kPi / 180.0;
    const double r = spec.radius + offset;
    const double north = r * std::sin(a);
    const double east = r * std::cos(a);
    const double lat = spec.centre.lat + north / metres_per_degree;
    // A degree of longitude shrinks with the cosine of the latitude, hence the longer divisor.
    // With the default centre and radius, angle 0 lies about 0.0050 degrees east and angle 90
    // about 0.0036 degrees north.
    const double lon =
        spec.centre.lon + east / (metres_per_degree * std::cos(spec.centre.lat * kPi / 180.0));
    return Point{lat, lon};
}

TrackHandle make_circuit_track(const CircuitSpec& spec) {
    std::vector<Point> outline;
    for (int k = 0; k < spec.outline_points; ++k) {
        outline.push_back(circuit_point(spec, 360.0 * k / spec.outline_points));
    }
    outline.push_back(outline.front());  // closed loop back to the finish
    std::vector<Sector> sectors;
    for (double angle : spec.sector_angles) {
        sectors.push_back(Sector{std::nullopt, circuit_point(spec, angle)});
    }
    const Point finish = circuit_point(spec, 0.0);
    return std::make_shared<const Track>(finish.lat, finish.lon, std::move(outline),
                                         std::move(sectors), "Synthetic Oval");
}

OutingBuilder::OutingBuilder(CircuitSpec spec, double rate_hz, double start_angle)
    : spec_(std::move(spec)), step_(1.0 / rate_hz), angle_(start_angle) {}

// At angle 0 the car is east of the centre and drives north, heading 0; at 90 it drives west, 270.
// Past 360 the remainder turns negative: 450 gives -90, which becomes 270.
double OutingBuilder::heading() const {
    const double h = std::fmod(360.0 - angle_, 360.0);
    return h < 0.0 ? h + 360.0 : h;
}

void OutingBuilder::add_sample(std::optional<Point> position) {
    times_.push_back(time_);
    positions_.push_back(position);
    headings_.push_back(heading());
    time_ += step_;
}

OutingBuilder& OutingBuilder::drive(double seconds, double lap_seconds, double offset_from,
                                    double offset_to) {
    // Rounded because the quotient can fall just short of a whole number: 0.3 / 0.1 comes out
    // below 3 and would be cut to 2.
    const auto n = static_cast<long>(std::llround(seconds / step_));
    for (long k = 0; k < n; ++k) {
        // Dividing by n - 1 puts the last sample on offset_to: five samples from 0 to 8 m get 0,
        // 2, 4, 6 and 8. A single sample takes offset_from, which avoids 0 / 0.
        const double f = n > 1 ? static_cast<double>(k) / static_cast<double>(n - 1) : 0.0;
        add_sample(circuit_point(spec_, angle_, offset_from + (offset_to - offset_from) * f));
        angle_ += degrees_per_second(lap_seconds) * step_;
    }
    return *this;
}

// After a drive the angle is already one step past the last sample, so the first standing sample
// still shows that step's speed; those after it show 0.
OutingBuilder& OutingBuilder::stop(double seconds) {
    const auto n = static_cast<long>(std::llround(seconds / step_));
    for (long k = 0; k < n; ++k) {
        add_sample(circuit_point(spec_, angle_));
    }
    return *this;
}

OutingBuilder& OutingBuilder::gap(double seconds, double lap_seconds) {
    time_ += seconds;
    angle_ += degrees_per_second(lap_seconds) * seconds;
    // Marks the index that the next sample will get.
    discontinuities_.insert(times_.size());
    return *this;
}

// The angle runs on meanwhile, so the car returns to the circle where it would have been. The
// leaps out and back count in the derived speed and distance.
OutingBuilder& OutingBuilder::jump(double seconds, double lap_seconds) {
    const auto n = static_cast<long>(std::llround(seconds / step_));
    const Point far{spec_.centre.lat + 0.05, spec_.centre.lon};  // about 5.5 km north
    for (long k = 0; k < n; ++k) {
        add_sample(far);
        angle_ += degrees_per_second(lap_seconds) * step_;
    }
    return *this;
}

OutingBuilder& OutingBuilder::no_position(double seconds, double lap_seconds) {
    const auto n = static_cast<long>(std::llround(seconds / step_));
    for (long k = 0; k < n; ++k) {
        add_sample(std::nullopt);
        angle_ += degrees_per_second(lap_seconds) * step_;
    }
    return *this;
}

OutingBuilder& OutingBuilder::filmed_by(std::string video) {
    videos_.push_back(std::move(video));
    return *this;
}

OutingBuilder& OutingBuilder::distance_named(std::string name) {
    distance_name_ = std::move(name);
    return *this;
}

OutingBuilder& OutingBuilder::constant_channel(std::string name, double value, CanonicalUnit unit) {
    constants_.push_back({.name = std::move(name), .value = value, .unit = unit});
    return *this;
}

FileHandle OutingBuilder::build() const {
    return build_prefix(times_.size());
}

// The count must not exceed sample_count(), as the vectors are indexed without a check.
FileHandle OutingBuilder::build_prefix(std::size_t count) const {
    std::vector<std::optional<double>> lat(count), lon(count), speed(count), heading(count);
    std::vector<std::optional<double>> distance(count);
    double travelled = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        if (positions_[i]) {
            lat[i] = positions_[i]->lat;
            lon[i] = positions_[i]->lon;
        }
        // A step needs a position at both ends. Speed is therefore absent at the first sample, at
        // samples without a position and at the one after them, while distance holds its total. At
        // 60 s a lap and 10 Hz a step is about 4.19 m, so 41.9 m/s.
        if (i > 0 && positions_[i] && positions_[i - 1]) {
            const double d = haversine_distance(*positions_[i - 1], *positions_[i]);
            travelled += d;
            speed[i] = d / (times_[i] - times_[i - 1]);
        }
        heading[i] = headings_[i];
        distance[i] = travelled;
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
    channels.push_back(channel(distance_name_, distance, CanonicalUnit::Distance));
    for (const Constant& constant : constants_) {
        channels.push_back(channel(constant.name,
                                   std::vector<std::optional<double>>(count, constant.value),
                                   constant.unit));
    }
    // The distance role must carry the name its channel was given above.
    auto roles = MandatoryChannelNames::for_system("test");
    (void)roles.set(LabeledChannel::Distance, ChannelName("test", distance_name_));
    TelemetrySamples samples{
        .display_name = "synthetic",
        .start_time = std::nullopt,
        .timestamps =
            std::vector<double>(times_.begin(), times_.begin() + static_cast<long>(count)),
        .channels = std::move(channels),
        .mandatory_channel_names = std::move(roles),
        .video_files = {},
        .video_positions = std::nullopt,
        .finish_point = std::nullopt,
        .metadata = {},
        .is_exact = false,
        .source = TelemetrySource::Other,
    };
    if (!videos_.empty()) {
        samples.video_files = videos_;
        samples.video_positions = VideoPositions(count);
        for (std::size_t i = 0; i < count; ++i)
            (*samples.video_positions)[i] = VideoPosition{0, times_[i] * 1e6};
    }
    auto file = TelemetryFile::from_samples(std::move(samples));
    // The returned handle carries no error text, so a refused fixture prints its reason and ends
    // the process.
    if (!file) {
        std::fprintf(stderr, "fixture file refused: %s\n", file.error().message.c_str());
        std::abort();
    }
    // A gap after 50 samples marks index 50, which a prefix of 50 samples does not hold, so such
    // marks are left out.
    std::set<std::uint64_t> cuts;
    for (std::uint64_t d : discontinuities_) {
        if (d < count) {
            cuts.insert(d);
        }
    }
    file->set_discontinuities_from_flags(telemetry::testing::cut_flags(file->sample_count(), cuts));
    return std::make_shared<const TelemetryFile>(std::move(*file));
}

// Times are rounded to two decimals, so laps that differ by less can give the same text.
std::string describe(const Lap& lap) {
    char text[96];
    std::snprintf(text, sizeof text, " %.2f-%.2f", lap.start, lap.end);
    return lap_type_text(lap.kind) + text;
}

}  // namespace kelvanor::telemetry::testing
