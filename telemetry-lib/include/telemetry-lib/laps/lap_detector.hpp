#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "telemetry-lib/laps/geo_math.hpp"
#include "telemetry-lib/laps/lap.hpp"
#include "telemetry-lib/util/persistent_map.hpp"

namespace kelvanor::telemetry {

// The start line of one sector in the track's metric frame.
struct SectorGate {
    Vec2 point;
    Vec2 direction;  // unit vector of the outline at the line
};

// Gap kind of a live outing's gap that does not cut the lap in progress.
inline constexpr std::uint8_t kBridgedGapKind = 2;

// Finds the laps of one telemetry file from finish-line crossings, one sample
// per step, so that complete files, progressively read files and live outings
// share one code path. A plain value: clone it to keep detecting elsewhere.
class LapDetector {
  public:
    // Against a track: finish point, sector gates and the outline's direction.
    static LapDetector from_track(FileHandle file, TrackHandle track);
    // Against bare points (no track geometry). A finish point alone is passed
    // as the single sector point.
    static LapDetector from_points(FileHandle file, Point finish, std::vector<Point> sector_points);

    // Processes sample next_index() and moves on by one.
    std::optional<Lap> step();
    // Steps through every sample not yet processed.
    std::vector<Lap> crank_laps();
    // The last lap of a finished outing (none or one).
    std::vector<Lap> finish() &&;
    // Every lap of a complete file.
    std::vector<Lap> detect_all_laps() &&;
    // The same, or none once `cancelled` is raised: it is read every few thousand samples, so a
    // detection whose result nobody wants any more stops early.
    std::optional<std::vector<Lap>> detect_all_laps(const std::atomic<bool>& cancelled) &&;
    // Steps up to (not including) the given sample, then refreshes the
    // projection of the lap in progress.
    std::vector<Lap> advance_to(std::uint64_t limit);
    // The open lap of a growing outing; the detection state is left as it is.
    std::optional<Lap> current_lap();

    // Live outings mark gaps by sample identity; kBridgedGapKind keeps the lap.
    void set_gap_kind(std::uint64_t sample_id, std::uint8_t kind);

    std::uint64_t next_index() const { return next_index_; }
    std::size_t sector_count() const { return sector_points_.size(); }
    bool has_gates() const { return gates_.has_value(); }

  private:
    struct PendingCrossing {
        double index = 0.0;
        double distance = 0.0;
    };
    struct LastPosition {
        std::uint64_t index = 0;
        Point position;
        double to_finish = 0.0;  // metres
    };
    struct FinishTangent {
        Vec2 position;
        Vec2 direction;
    };
    struct BuildRequest {
        double end = 0.0;
        LapType type;
        bool closed_by_crossing = false;
        bool skip_min_duration = false;
        bool is_current = false;
    };
    struct StepGeometry;

    LapDetector() = default;

    // Sample-step parts, in the order a step runs them.
    std::optional<Lap> on_discontinuity(std::uint64_t i);
    void settle_start_sector();
    void hold_a_start_past_the_finish(const StepGeometry& g);
    std::optional<double> find_finish_crossing(const StepGeometry& g);
    std::optional<double> crossing_with_track(const StepGeometry& g);
    std::optional<double> crossing_along_direction(const StepGeometry& g) const;
    std::optional<double> first_crossing(const StepGeometry& g) const;
    std::optional<double> crossing_across_time_gap(const StepGeometry& g) const;
    void record_sector_crossings(const StepGeometry& g);
    void record_gate_crossings(const StepGeometry& g);
    void record_point_crossing(const StepGeometry& g);
    std::optional<double> gate_parameter(std::size_t k, Vec2 from, Vec2 to) const;

    // Lap closing and building.
    std::optional<Lap> close_lap_at_crossing(double x, std::uint64_t current_sample);
    std::optional<Lap> build_lap(const BuildRequest& request);
    std::vector<std::optional<LapSector>> build_lap_sectors(const BuildRequest& request,
                                                            LapKind built_kind) const;
    void mark_bridged_sectors(std::vector<std::optional<LapSector>>& slots) const;
    bool starts_at_recorded_finish() const;
    void start_new_lap(double at, bool at_discontinuity);
    bool lap_in_progress() const { return previous_sample_.has_value(); }
    void refresh_projection_to(std::uint64_t last_sample);
    void clear_near_finish_state();
    std::optional<Point> position_of(std::uint64_t i) const;
    double time_of(std::uint64_t i) const;
    LastPosition last_position_at(std::uint64_t i, Point position) const;
    double distance_to_finish(Point p) const;
    bool moves_implausibly(const StepGeometry& g) const;
    void read_ahead();
    // Steps up to (not including) sample `stop`, adding the laps that close on the way.
    void step_until(std::uint64_t stop, std::vector<Lap>& laps);

    FileHandle file_;
    // Samples read ahead for a pass over a complete file.
    std::shared_ptr<const SampleReadAhead> ahead_;
    Point finish_;
    LocalFrame finish_frame_;
    std::optional<LocalFrame> track_frame_;
    std::optional<FinishTangent> finish_tangent_;
    std::optional<Vec2> crossing_direction_;
    std::optional<PendingCrossing> pending_crossing_;

    // The lap in progress.
    std::optional<std::uint64_t> previous_sample_;
    std::optional<std::size_t> start_sector_;
    std::optional<Projection> projection_;
    std::vector<SectorCrossing> crossings_;
    double lap_start_ = 0.0;
    bool started_at_discontinuity_ = false;
    bool contains_bridged_gap_ = false;

    std::optional<LastPosition> last_position_;
    std::optional<std::uint64_t> jump_start_;
    std::optional<double> jump_check_suppressed_until_;

    std::vector<Point> sector_points_;
    std::optional<std::vector<SectorGate>> gates_;
    std::optional<std::vector<bool>> sectors_seen_;
    TrackHandle track_;
    // By sample id; copies of a detector share its nodes.
    PersistentMap<std::uint64_t, std::uint8_t> gap_kinds_;

    std::uint64_t regular_count_ = 0;
    std::uint64_t next_index_ = 0;
    bool out_lap_mode_ = true;
    bool crossing_latched_ = false;
    bool lap_emitted_ = false;
    // The recording, or the segment after a cut, has not moved yet: its first movement tells
    // whether it began already past the finish.
    bool first_move_pending_ = true;
};

// The start line of a sector at the given distance along the outline: the
// direction of the outline segment holding that distance. Nothing without an
// outline or on a degenerate segment.
std::optional<SectorGate> make_sector_gate(const Track& track, Point sector_start,
                                           double sector_start_distance);

}  // namespace kelvanor::telemetry
