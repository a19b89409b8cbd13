/*
 * Detects laps in a growing recording and decides, for each gap in the samples, whether the car
 * crossed the finish line inside it. step_to runs the detector up to each gap, saves a checkpoint,
 * records the verdict and moves on. Verdicts depend on the lap end instants in ProducerLapIndex,
 * which can change later. reconcile then compares verdicts and, if one differs, rewinds detector,
 * lap count and records to that gap so that the next step replays it.
 */
#include "telemetry-lib/live/gap_lap_tracker.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "telemetry-lib/telemetry_files/internal_failure.hpp"
#include "telemetry-lib/track/track_geometry.hpp"
#include "telemetry-lib/util/geo_constants.hpp"

namespace kelvanor::telemetry {

namespace {

constexpr double shortest_judged_track_m = 120.0;
constexpr double line_tolerance_m = 30.0;
constexpr double top_speed_m_per_s = 150.0;
constexpr double reach_margin_m = 60.0;
constexpr double slowest_heading_speed = 2.0;
constexpr double nanoseconds_per_second = 1e9;

// A timing of a kind above 1, or without an end, marks no boundary.
std::optional<std::uint64_t> boundary_instant(const ProducerLapTiming& timing) {
    if (timing.kind > 1 || !timing.end) {
        return std::nullopt;
    }
    return timing.end->instant_ns;
}

// Seconds to whole nanoseconds, halves away from zero, saturating.
std::uint64_t instant_of(double seconds) {
    const double ns = std::round(std::max(seconds, 0.0) * nanoseconds_per_second);
    // The negated test also catches NaN, which std::max passes through here; the cast is undefined
    // for both.
    if (!(ns < 18446744073709551616.0)) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    return static_cast<std::uint64_t>(ns);
}

// Counts distinct instants after s and up to e, included, and stops at two.
bool has_two_boundaries_in(const PersistentMap<std::uint64_t, std::uint64_t>& boundaries,
                           std::uint64_t s, std::uint64_t e) {
    auto it = boundaries.upper_bound(s);
    int found = 0;
    for (; it != boundaries.end() && it->first <= e && found < 2; ++it) {
        ++found;
    }
    return found >= 2;
}

bool line_closes_at_finish(const Track& track) {
    const std::vector<Point>& points = track.points();
    return !points.empty() &&
           haversine_distance(points.front(), track.finish_point()) <= line_tolerance_m &&
           haversine_distance(points.back(), track.finish_point()) <= line_tolerance_m;
}

}  // namespace

std::set<std::uint64_t> ProducerLapIndex::apply_timings(
    const std::vector<ProducerLapTiming>& laps, const std::optional<ProducerLapTiming>& current) {
    std::set<std::uint64_t> result;
    auto apply = [&](const ProducerLapTiming& timing) {
        const Entry* found = timings.find(timing.id);
        // Within one generation only a higher revision replaces a stored timing; an entry from
        // another generation is replaced whatever its revision.
        if (found != nullptr && found->generation == generation &&
            found->timing.revision >= timing.revision) {
            return;
        }
        const std::optional<std::uint64_t> before =
            found != nullptr ? boundary_instant(found->timing) : std::nullopt;
        const std::optional<std::uint64_t> after = boundary_instant(timing);
        // Several timings may share an end instant, so boundaries holds a count for each. An
        // unchanged instant is skipped, because the timing is already counted there.
        if (before != after || !before) {
            if (before) {
                const std::uint64_t* count = boundaries.find(*before);
                if (count == nullptr) {
                    fail_invariant("a stored lap timing's end instant must be counted");
                }
                if (*count == 1) {
                    boundaries.erase(*before);
                } else {
                    boundaries.insert_or_assign(*before, *count - 1);
                }
                result.insert(*before);
            }
            if (after) {
                const std::uint64_t* count = boundaries.find(*after);
                boundaries.insert_or_assign(*after, count != nullptr ? *count + 1 : 1);
                result.insert(*after);
            }
        }
        timings.insert_or_assign(timing.id, Entry{generation, timing});
    };
    for (const ProducerLapTiming& timing : laps) {
        apply(timing);
    }
    if (current) {
        apply(*current);
    }
    return result;
}

// Compares in both directions, since one pass would miss instants found only in the other index. A
// changed count is reported too.
std::set<std::uint64_t> changed_boundary_instants(const ProducerLapIndex& a,
                                                  const ProducerLapIndex& b) {
    std::set<std::uint64_t> result;
    auto differing = [&](const auto& from, const auto& other) {
        for (const auto& [instant, count] : from) {
            const std::uint64_t* found = other.find(instant);
            if (found == nullptr || *found != count) {
                result.insert(instant);
            }
        }
    };
    differing(a.boundaries, b.boundaries);
    differing(b.boundaries, a.boundaries);
    return result;
}

// Returns true when heading or speed is missing or the car is too slow for its heading to mean
// much: such data cannot contradict the track.
bool heading_agrees_with_track(const TelemetryFile& file, std::uint64_t index, const Track& track,
                               double x) {
    const std::optional<double> heading =
        file.mandatory_value_at_sample(MandatoryValueRole::Heading, index);
    if (!heading || !std::isfinite(*heading)) {
        return true;
    }
    const std::optional<double> speed =
        file.mandatory_value_at_sample(MandatoryValueRole::Speed, index);
    if (!speed || *speed < slowest_heading_speed) {
        return true;
    }
    const auto& geometry = track.geometry();
    if (!geometry) {
        return false;
    }
    const std::vector<double>& cumulative = geometry->cumulative;
    const std::size_t n = geometry->xy.size();
    // Finds the end point of the segment containing x. With cumulative distances 0, 10, 20, an x
    // of 12 gives 2, the segment from point 1 to 2; the clamp maps 20 to that segment as well.
    std::size_t i =
        cumulative.empty()
            ? 1
            : static_cast<std::size_t>(std::upper_bound(cumulative.begin(), cumulative.end(), x) -
                                       cumulative.begin());
    i = std::clamp<std::size_t>(i, 1, n - 1);
    const double a = *heading * radians_per_degree;
    const double dx = geometry->xy[i].east - geometry->xy[i - 1].east;
    const double dy = geometry->xy[i].north - geometry->xy[i - 1].north;
    // The dot product of heading and segment is positive when they differ by less than 90 degrees.
    return std::sin(a) * dx + std::cos(a) * dy > 0;
}

// Judges the gap between samples index - 1 and index. It gives a definite verdict only when
// positions, times, headings and track shape leave a single explanation, and undetermined
// otherwise.
GapCrossing classify_gap_crossing(const TelemetryFile& file, const Track* track,
                                  std::uint64_t index,
                                  const PersistentMap<std::uint64_t, std::uint64_t>& boundaries) {
    const GapCrossing unknown = GapCrossing::undetermined();
    if (index == 0 || track == nullptr || !track->geometry()) {
        return unknown;
    }
    const double length = track->geometry()->length();
    if (!std::isfinite(length) || length <= shortest_judged_track_m) {
        return unknown;
    }
    const std::optional<Point> before = file.position_at_sample(index - 1);
    const std::optional<Point> after = file.position_at_sample(index);
    if (!before || !after) {
        return unknown;
    }
    const double t0 = file.time_at_sample(index - 1);
    const double t1 = file.time_at_sample(index);
    const double dt = t1 - t0;
    if (!std::isfinite(dt) || dt <= 0) {
        return unknown;
    }
    // Two lap ends inside one gap mean more than one crossing, which a single verdict cannot
    // express.
    if (has_two_boundaries_in(boundaries, instant_of(t0), instant_of(t1))) {
        return unknown;
    }
    const auto from = track->nearest_track_distance(*before);
    const auto to = track->nearest_track_distance(*after);
    if (!from || !to || from->distance > line_tolerance_m || to->distance > line_tolerance_m ||
        !line_closes_at_finish(*track)) {
        return unknown;
    }
    const double m = from->track_distance;
    const double o = to->track_distance;
    double covered = std::fmod(o - m, length);
    if (covered < 0) {
        covered += length;
    }
    const double reach = top_speed_m_per_s * dt + reach_margin_m;
    // Exactly one driven distance must be plausible. With a length of 4000, 3800 before the gap,
    // 300 after it and 10 s between, covered is 500 and reach is 1560: enough for 500, but not for
    // another full lap at 4500.
    if (!(covered <= reach && reach < length + covered) ||
        !heading_agrees_with_track(file, index - 1, *track, m) ||
        !heading_agrees_with_track(file, index, *track, o)) {
        return unknown;
    }
    // The car moved forward without wrapping. Too close to the line at either end, a position
    // error could hide a crossing, so the verdict stays open.
    if (o - m >= 0) {
        const double nearest = std::isnan(m) ? length - o : std::min(m, length - o);
        return nearest > line_tolerance_m ? GapCrossing::no_crossing() : unknown;
    }
    if (m > 0.5 * length && 0.5 * length > o && length - m > line_tolerance_m &&
        o > line_tolerance_m) {
        // Assumes constant speed across the gap. In the example above the line is 200 of 500
        // along, so the crossing falls 4 s after t0.
        return GapCrossing::crossed(t0 + dt * (length - m) / covered);
    }
    return unknown;
}

GapLapTracker::GapLapTracker(LapDetector detector, std::shared_ptr<const TelemetryFile> file,
                             TrackHandle track, ProducerLapIndex producer_laps)
    : detector_(std::move(detector)),
      file_(std::move(file)),
      track_(std::move(track)),
      producer_laps_(std::move(producer_laps)) {}

// A track takes precedence over a finish point. With only a finish point there is no track to
// judge by, so every gap stays undetermined.
std::optional<GapLapTracker> GapLapTracker::create(const StorageHandle& storage, TrackHandle track,
                                                   std::optional<Point> finish_point,
                                                   ProducerLapIndex producer_laps) {
    auto file = std::make_shared<const TelemetryFile>(TelemetryFile::from_storage(storage));
    if (track) {
        LapDetector detector = LapDetector::from_track(file, track);
        return GapLapTracker(std::move(detector), file, std::move(track), std::move(producer_laps));
    }
    if (finish_point) {
        LapDetector detector = LapDetector::from_points(file, *finish_point, {*finish_point});
        return GapLapTracker(std::move(detector), file, nullptr, std::move(producer_laps));
    }
    return std::nullopt;
}

void GapLapTracker::record_verdict(std::uint64_t index) {
    const std::optional<std::uint64_t> id = file_->sample_id_at(index);
    if (!id) {
        return;
    }
    const GapCrossing verdict =
        classify_gap_crossing(*file_, track_.get(), index, producer_laps_.boundaries);
    crossings_.insert_or_assign(*id, verdict);
    // The detector bridges a gap the car provably did not cross the line in;
    // every other verdict leaves the gap to its general rules.
    if (verdict.kind == GapCrossing::Kind::NoCrossing) {
        detector_.set_gap_kind(*id, kBridgedGapKind);
    }
}

std::vector<Lap> GapLapTracker::advance_to(std::uint64_t target) {
    // While the outing grows its newest sample is not yet its last one, and
    // the detector treats the last sample of a file as a possible end of lap:
    // the newest sample waits for the next frame or for the end.
    const std::uint64_t samples = file_->sample_count();
    target = std::min(target, samples > 0 ? samples - 1 : 0);
    return step_to(target);
}

// Advances the detector to target, pausing at each discontinuity, and returns the laps completed
// on the way.
std::vector<Lap> GapLapTracker::step_to(std::uint64_t target) {
    std::vector<Lap> laps;
    auto collect = [&](std::vector<Lap> more) {
        for (Lap& lap : more) {
            laps.push_back(std::move(lap));
        }
    };
    const std::uint64_t from = detector_.next_index();
    if (target > from) {
        for (std::uint64_t d : file_->discontinuities_in(from, target)) {
            collect(detector_.advance_to(d));
            // The checkpoint must come before the verdict, because record_verdict may change the
            // detector, and a rewind needs its state from before that. laps_emitted_ is updated
            // only at the end, so laps found in this call are added here.
            checkpoints_.insert_or_assign(d, Checkpoint{detector_, laps_emitted_ + laps.size()});
            record_verdict(d);
            collect(detector_.advance_to(d + 1));
        }
    }
    collect(detector_.advance_to(target));
    laps_emitted_ += laps.size();
    return laps;
}

// Returns how many emitted laps still stand after a rewind, or nothing when no rewind took place.
// Laps beyond that count are produced again by the next advance.
std::optional<std::uint64_t> GapLapTracker::reconcile(ProducerLapIndex index,
                                                      const std::set<std::uint64_t>& instants) {
    producer_laps_ = std::move(index);
    std::set<std::uint64_t> candidates;
    {
        const StorageReadGuard guard = file_->storage().read();
        const std::span<const double> times = guard->time_column();
        for (std::uint64_t t : instants) {
            const double seconds = static_cast<double>(t) / nanoseconds_per_second;
            // The first sample at or after the instant is the one that closes a gap containing it,
            // which is the index checkpoints are stored under.
            candidates.insert(static_cast<std::uint64_t>(
                std::lower_bound(times.begin(), times.end(), seconds) - times.begin()));
        }
    }
    // The set is in ascending order, so the earliest changed gap is found first, and rewinding to
    // it covers all later ones.
    for (std::uint64_t m : candidates) {
        const Checkpoint* checkpoint = checkpoints_.find(m);
        if (checkpoint == nullptr) {
            continue;
        }
        const std::optional<std::uint64_t> id = file_->sample_id_at(m);
        if (!id) {
            return std::nullopt;
        }
        const GapCrossing verdict =
            classify_gap_crossing(*file_, track_.get(), m, producer_laps_.boundaries);
        const GapCrossing* known = crossings_.find(*id);
        if (known != nullptr && *known == verdict) {
            continue;
        }
        // Both values are copied before the loop below erases the entry that checkpoint points to.
        detector_ = checkpoint->detector;
        laps_emitted_ = checkpoint->laps_before;
        // The copy keeps the checkpoints being walked while they are removed.
        const PersistentMap<std::uint64_t, Checkpoint> before = checkpoints_;
        // Later checkpoints were built on the old verdict, so they go as well; step_to records
        // them anew.
        for (auto it = before.lower_bound(m); it != before.end(); ++it) {
            if (const auto removed = file_->sample_id_at(it->first)) {
                crossings_.erase(*removed);
            }
            checkpoints_.erase(it->first);
        }
        return laps_emitted_;
    }
    return std::nullopt;
}

// Unlike advance_to, this includes the newest sample, as no more will follow. The detector is
// consumed, so the tracker cannot be advanced afterwards.
std::vector<Lap> GapLapTracker::finish() && {
    std::vector<Lap> laps = step_to(file_->sample_count());
    for (Lap& lap : std::move(detector_).finish()) {
        laps.push_back(std::move(lap));
    }
    return laps;
}

}  // namespace kelvanor::telemetry
