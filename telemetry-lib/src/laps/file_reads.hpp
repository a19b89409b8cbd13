#pragma once

// The reads the lap code makes of a telemetry file, in one place, so that the
// algorithms speak in the terms they need (points, plain indices).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "telemetry-lib/track/point.hpp"

namespace kelvanor::telemetry {

class TelemetryFile;

namespace file_reads {

std::uint64_t sample_count(const TelemetryFile& file);
double time_of_sample(const TelemetryFile& file, std::uint64_t index);
// NaN outside the file.
double time_at_index(const TelemetryFile& file, double index);
bool is_discontinuity(const TelemetryFile& file, std::uint64_t index);
std::vector<std::uint64_t> discontinuities_in_range(const TelemetryFile& file, std::uint64_t from,
                                                    std::uint64_t to);
std::optional<std::uint64_t> sample_id_at(const TelemetryFile& file, std::uint64_t index);
std::optional<Point> position_at_sample(const TelemetryFile& file, std::uint64_t index);
std::optional<Point> position_at_index(const TelemetryFile& file, double index);
std::vector<std::string> attached_names(const TelemetryFile& file);

// Standard channels at a fractional index: distance and speed linear, heading
// along the shorter arc.
std::optional<double> distance_at_index(const TelemetryFile& file, double index);
std::optional<double> speed_at_index(const TelemetryFile& file, double index);
std::optional<double> heading_at_index(const TelemetryFile& file, double index);
// The recorded distance of a whole sample, without interpolation.
std::optional<double> distance_at_sample(const TelemetryFile& file, std::uint64_t index);

std::optional<double> fractional_index_at_time(const TelemetryFile& file, double time);
std::optional<double> fractional_index_at_distance(const TelemetryFile& file, double distance);
// First / last whole sample whose time (or recorded distance) lies in lower..upper.
std::optional<std::uint64_t> first_sample_at_time(const TelemetryFile& file, double lower,
                                                  double upper);
std::optional<std::uint64_t> last_sample_at_time(const TelemetryFile& file, double lower,
                                                 double upper);
std::optional<std::uint64_t> first_sample_at_distance(const TelemetryFile& file, double lower,
                                                      double upper);
std::optional<std::uint64_t> last_sample_at_distance(const TelemetryFile& file, double lower,
                                                     double upper);

}  // namespace file_reads
}  // namespace kelvanor::telemetry
