#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "telemetry-lib/laps/geo_math.hpp"
#include "telemetry-lib/laps/shared_entry_log.hpp"
#include "telemetry-lib/track/track.hpp"

namespace kelvanor::telemetry {

class TelemetryFile;

// Positions, times and discontinuities of a complete file read in one go, for
// passes over many samples (each single read takes the file's lock).
struct SampleReadAhead {
    std::vector<std::optional<Point>> positions;
    std::vector<double> times;
    std::vector<std::uint64_t> discontinuities;  // ascending

    static std::shared_ptr<const SampleReadAhead> of(const TelemetryFile& file);
    std::optional<Point> position(const TelemetryFile& file, std::uint64_t i) const;
    double time(const TelemetryFile& file, std::uint64_t i) const;
    bool is_discontinuity(const TelemetryFile& file, std::uint64_t i) const;
};

// Tracks are shared between laps; two laps refer to the same track when they
// hold the same handle (equal content loaded twice is another track).
using TrackHandle = std::shared_ptr<const Track>;

// The metric frame of a track: around its finish point, with the outline's
// east scale (or cos(latitude) metres per degree when it has no outline).
LocalFrame track_frame(const Track& track);

// Maps positions of one lap (offsets from the lap start in sample-index units)
// to distances along the track outline and back. Built sample by sample while
// the lap is detected; copies share their maps and grow independently.
struct Projection {
    std::optional<Vec2> last_point;       // last sample in the track frame
    std::optional<double> last_distance;  // track distance of the last projected sample
    TrackHandle track;
    SharedEntryLog forward;  // lap position -> track distance, keys increasing
    SharedEntryLog reverse;  // track distance -> first lap position reaching it
    std::uint64_t first_index = 0;
    std::uint64_t next_index = 0;
    double start_offset = 0.0;  // lap position of sample first_index
    double accumulated = 0.0;   // metres moved since the projection was last anchored
    TrackPositionState cursor;

    // A new projection for a lap spanning the fractional indices start..end,
    // read up to floor(end); nothing when the lap cannot be placed on the track.
    // `ahead`, when given, holds the file's samples read ahead.
    static std::optional<Projection> start(const TelemetryFile& file, double start, double end,
                                           TrackHandle track, bool starts_at_finish,
                                           const SampleReadAhead* ahead = nullptr);

    // The projection a lap gets when it is built: a copy of the detector's
    // running projection (same track) read up to the lap end, else a new one.
    static std::optional<Projection> refresh(const std::optional<Projection>& existing,
                                             const TelemetryFile& file, double start, double end,
                                             const TrackHandle& track, bool starts_at_finish,
                                             const SampleReadAhead* ahead = nullptr);

    // Reads samples next_index ..= last_sample.
    void advance(const TelemetryFile& file, std::uint64_t last_sample,
                 const SampleReadAhead* ahead = nullptr);

    std::optional<double> forward_lookup(double lap_position) const;
    std::optional<double> reverse_lookup(double track_distance) const;

    bool has_read_samples() const { return next_index > 0 && next_index - 1 >= first_index; }
    // Lap position of the last sample read (only meaningful with has_read_samples).
    double last_read_position() const;
    double lap_position_of(std::uint64_t sample) const;
    // The first reverse entry from `key` upwards (resp. the last at or below
    // it) whose lap position is within `limit`.
    std::optional<std::size_t> reverse_at_or_above(double key, double limit) const;
    std::optional<std::size_t> reverse_at_or_below(double key, double limit) const;

  private:
    void record(double lap_position, double distance);
};

}  // namespace kelvanor::telemetry
