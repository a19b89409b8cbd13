#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <variant>
#include <vector>

#include "telemetry-lib/laps/lap_detector.hpp"
#include "telemetry-lib/telemetry_files/akln/akln_messages.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file.hpp"
#include "telemetry-lib/track/track.hpp"
#include "telemetry-lib/util/persistent_map.hpp"

namespace kelvanor::telemetry {

// The verdict on one gap of a live outing: did the car cross the finish line
// while no samples arrived?
struct GapCrossing {
    enum class Kind : std::uint8_t { NoCrossing, Crossed, Undetermined };
    Kind kind = Kind::Undetermined;
    std::optional<double> time;  // Crossed: when, seconds on the outing's axis

    static GapCrossing no_crossing() { return {Kind::NoCrossing, std::nullopt}; }
    static GapCrossing crossed(double at) { return {Kind::Crossed, at}; }
    static GapCrossing undetermined() { return {Kind::Undetermined, std::nullopt}; }

    // Same kind; a crossing also needs both times present and equal (a NaN
    // never equals).
    friend bool operator==(const GapCrossing& a, const GapCrossing& b) {
        if (a.kind != b.kind) {
            return false;
        }
        return a.kind != Kind::Crossed || (a.time && b.time && *a.time == *b.time);
    }
};

// The producer's lap timings, and the end instants of its laps as a multiset.
struct ProducerLapIndex {
    struct Entry {
        std::uint64_t generation = 0;
        ProducerLapTiming timing;
    };
    PersistentMap<ProducerLapId, Entry> timings;
    PersistentMap<std::uint64_t, std::uint64_t> boundaries;  // instant to count
    std::uint64_t generation = 0;

    // Merges the timings (then the current one) and returns the end instants
    // whose count changed.
    std::set<std::uint64_t> apply_timings(const std::vector<ProducerLapTiming>& laps,
                                          const std::optional<ProducerLapTiming>& current);
};

// Instants whose count differs between two boundary multisets.
std::set<std::uint64_t> changed_boundary_instants(const ProducerLapIndex& a,
                                                  const ProducerLapIndex& b);

// The lap detector of a live outing, stopping at every gap to judge whether
// the finish line was crossed while no samples arrived and to keep a
// checkpoint there, so that a later change of the producer's lap timing
// rewinds only from the earliest gap whose verdict changed.
class GapLapTracker {
  public:
    // Nothing without a track and without a finish point.
    static std::optional<GapLapTracker> create(const StorageHandle& storage, TrackHandle track,
                                               std::optional<Point> finish_point,
                                               ProducerLapIndex producer_laps);

    // Runs the detector up to `target` samples, holding back the outing's
    // newest sample until more arrive, and returns the laps completed.
    std::vector<Lap> advance_to(std::uint64_t target);
    // Adopts a new index; the number of laps that stay valid after a rewind,
    // or nothing when no verdict changed.
    std::optional<std::uint64_t> reconcile(ProducerLapIndex index,
                                           const std::set<std::uint64_t>& changed);
    // The outing ended: its last sample is stepped, then the last lap closed.
    std::vector<Lap> finish() &&;
    std::optional<Lap> current_lap() { return detector_.current_lap(); }

    const ProducerLapIndex& producer_laps() const { return producer_laps_; }
    void set_producer_laps(ProducerLapIndex index) { producer_laps_ = std::move(index); }
    const PersistentMap<std::uint64_t, GapCrossing>& crossings() const { return crossings_; }
    std::uint64_t laps_emitted() const { return laps_emitted_; }

  private:
    // Steps the detector up to the target, checkpointing at gaps.
    std::vector<Lap> step_to(std::uint64_t target);
    struct Checkpoint {
        LapDetector detector;
        std::uint64_t laps_before = 0;
    };

    GapLapTracker(LapDetector detector, std::shared_ptr<const TelemetryFile> file,
                  TrackHandle track, ProducerLapIndex producer_laps);
    void record_verdict(std::uint64_t index);

    LapDetector detector_;
    std::shared_ptr<const TelemetryFile> file_;
    TrackHandle track_;
    ProducerLapIndex producer_laps_;
    PersistentMap<std::uint64_t, GapCrossing> crossings_;   // by the sample id after the gap
    PersistentMap<std::uint64_t, Checkpoint> checkpoints_;  // by the index after the gap
    std::uint64_t laps_emitted_ = 0;
};

// The verdict on the gap before sample `index` (see the judgement rules in
// the source); whatever cannot be judged is Undetermined.
GapCrossing classify_gap_crossing(const TelemetryFile& file, const Track* track,
                                  std::uint64_t index,
                                  const PersistentMap<std::uint64_t, std::uint64_t>& boundaries);

// Whether the car's heading at a sample agrees with the centre line's
// direction at distance `x` along it (slow or heading-less samples agree).
bool heading_agrees_with_track(const TelemetryFile& file, std::uint64_t index, const Track& track,
                               double x);

}  // namespace kelvanor::telemetry
