#pragma once

// A synthetic circular circuit and outings driven around it, for lap tests.

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "telemetry-lib/laps/lap.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file.hpp"
#include "telemetry-lib/track/track.hpp"

namespace kelvanor::telemetry::testing {

struct CircuitSpec {
    Point centre{43.8, -88.0};
    double radius = 400.0;  // metres
    int outline_points = 72;
    std::vector<double> sector_angles{0.0, 120.0, 240.0};  // degrees, driving order
};

// A point of the circle at an angle (degrees, counter-clockwise from east),
// pushed outwards by an offset in metres.
Point circuit_point(const CircuitSpec& spec, double angle_degrees, double offset = 0.0);
TrackHandle make_circuit_track(const CircuitSpec& spec);
// Seconds per degree at a lap time.
inline double degrees_per_second(double lap_seconds) {
    return 360.0 / lap_seconds;
}

// Drives a car around the circuit sample by sample.
class OutingBuilder {
  public:
    OutingBuilder(CircuitSpec spec, double rate_hz, double start_angle = -30.0);

    // Drives on at a constant angular speed, optionally off the racing line
    // (the offset moves linearly from the first value to the second).
    OutingBuilder& drive(double seconds, double lap_seconds, double offset_from = 0.0,
                         double offset_to = 0.0);
    // Stands still where the car is.
    OutingBuilder& stop(double seconds);
    // No data for a while; the next sample starts a new recorded segment.
    OutingBuilder& gap(double seconds, double lap_seconds);
    // Positions jump to a far point while the car drives on.
    OutingBuilder& jump(double seconds, double lap_seconds);
    // Samples without any position.
    OutingBuilder& no_position(double seconds, double lap_seconds);

    // Every sample shows in this video at its own time (from the outing's start). A later
    // video is listed as the outing's too, with no sample in it.
    OutingBuilder& filmed_by(std::string video);
    // The travelled distance is recorded under this channel name, and the
    // outing's distance role points at it.
    OutingBuilder& distance_named(std::string name);
    // A channel of the "test" system holding one value at every sample (of no quantity unless
    // one is given), listed after the standard channels in the order such channels are added.
    OutingBuilder& constant_channel(std::string name, double value,
                                    CanonicalUnit unit = CanonicalUnit::None);

    std::size_t sample_count() const { return times_.size(); }
    FileHandle build() const;
    // The first `count` samples only (a growing outing seen early).
    FileHandle build_prefix(std::size_t count) const;

  private:
    void add_sample(std::optional<Point> position);
    // Compass heading of a car driving anticlockwise at the current angle.
    double heading() const;

    CircuitSpec spec_;
    double step_;
    double angle_;
    double time_ = 0.0;
    std::vector<double> times_;
    std::vector<std::optional<Point>> positions_;
    std::vector<double> headings_;
    std::set<std::uint64_t> discontinuities_;
    std::vector<std::string> videos_;
    std::string distance_name_ = "distance";
    struct Constant {
        std::string name;
        double value = 0.0;
        CanonicalUnit unit = CanonicalUnit::None;
    };
    std::vector<Constant> constants_;
};

// Short text of a lap for readable comparisons: "RegularLap(2) 123.40-456.70".
std::string describe(const Lap& lap);

}  // namespace kelvanor::telemetry::testing
