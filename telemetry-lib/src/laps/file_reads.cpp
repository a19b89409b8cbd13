/*
 * Forwards the lap code's reads to TelemetryFile, passing arguments and results through unchanged,
 * so an empty optional from the file reaches the caller as it is. The lap code can then work with
 * the forward declaration in the header, and the full type is needed only here.
 */
#include "laps/file_reads.hpp"

#include "telemetry-lib/telemetry_files/interpolation.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file.hpp"

namespace kelvanor::telemetry::file_reads {

std::uint64_t sample_count(const TelemetryFile& file) {
    return file.sample_count();
}

double time_of_sample(const TelemetryFile& file, std::uint64_t index) {
    return file.time_at_sample(index);
}

double time_at_index(const TelemetryFile& file, double index) {
    return file.time_at_index(index);
}

bool is_discontinuity(const TelemetryFile& file, std::uint64_t index) {
    return file.is_discontinuity(index);
}

std::vector<std::uint64_t> discontinuities_in_range(const TelemetryFile& file, std::uint64_t from,
                                                    std::uint64_t to) {
    // An empty or reversed range is answered here without asking the file: 5 to 5 and 7 to 5 both
    // give an empty list.
    if (from >= to) {
        return {};
    }
    return file.discontinuities_in(from, to);
}

std::optional<std::uint64_t> sample_id_at(const TelemetryFile& file, std::uint64_t index) {
    return file.sample_id_at(index);
}

std::optional<Point> position_at_sample(const TelemetryFile& file, std::uint64_t index) {
    return file.position_at_sample(index);
}

std::optional<Point> position_at_index(const TelemetryFile& file, double index) {
    return file.position_at_index(index);
}

std::vector<std::string> attached_names(const TelemetryFile& file) {
    return file.attached_names();
}

std::optional<double> distance_at_index(const TelemetryFile& file, double index) {
    // Distance has no method of its own for a fractional index, as speed and heading do below, so
    // it is read as a labeled channel with lerp_clamped as the rule between samples.
    return file.channel_value_at(LabeledChannel::Distance, index, lerp_clamped);
}

std::optional<double> speed_at_index(const TelemetryFile& file, double index) {
    return file.speed_at_index(index);
}

std::optional<double> heading_at_index(const TelemetryFile& file, double index) {
    return file.heading_at_index(index);
}

std::optional<double> distance_at_sample(const TelemetryFile& file, std::uint64_t index) {
    // Goes to the file's indexed distance and not through channel_value_at, so its result need not
    // come from the same path as distance_at_index at a whole index.
    return file.indexed_distance_at_sample(index);
}

std::optional<double> fractional_index_at_time(const TelemetryFile& file, double time) {
    return file.fractional_index_at_time(time);
}

std::optional<double> fractional_index_at_distance(const TelemetryFile& file, double distance) {
    return file.fractional_index_at_distance(distance);
}

std::optional<std::uint64_t> first_sample_at_time(const TelemetryFile& file, double lower,
                                                  double upper) {
    // The bounds are handed over as given, neither swapped nor checked; the same holds for the
    // three searches below.
    return file.first_sample_at_time(lower, upper);
}

std::optional<std::uint64_t> last_sample_at_time(const TelemetryFile& file, double lower,
                                                 double upper) {
    return file.last_sample_at_time(lower, upper);
}

std::optional<std::uint64_t> first_sample_at_distance(const TelemetryFile& file, double lower,
                                                      double upper) {
    return file.first_sample_at_distance(lower, upper);
}

std::optional<std::uint64_t> last_sample_at_distance(const TelemetryFile& file, double lower,
                                                     double upper) {
    return file.last_sample_at_distance(lower, upper);
}

}  // namespace kelvanor::telemetry::file_reads
