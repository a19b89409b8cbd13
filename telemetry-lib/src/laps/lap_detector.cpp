#include "telemetry-lib/laps/lap_detector.hpp"

#include <algorithm>
#include <cmath>

#include "laps/file_reads.hpp"
#include "telemetry-lib/track/track_geometry.hpp"
#include "telemetry-lib/util/log.hpp"

namespace kelvanor::telemetry {

namespace {

// The finish and sector lines are searched within this radius.
constexpr double kLineRadius = 30.0;
// Faster than this between two samples is a position jump, not driving.
constexpr double kImplausibleSpeed = 300.0;
// Crossings closer together than this (in samples) do not close a lap.
constexpr double kMinLapSamples = 30.0;
// Beyond this a flat-frame distance to the finish stands in for the exact one.
constexpr double kFarFromFinish = 200.0;
// A car this close to the line, along its motion, starts on it rather than past it.
constexpr double kOnTheLine = 0.001;
// A cancellable detection reads its flag once per this many samples.
constexpr std::uint64_t kSamplesPerCancelCheck = 4096;

std::optional<Vec2> unit(Vec2 v) {
    const double len = length(v);
    if (len <= 1e-9) {
        return std::nullopt;
    }
    return Vec2{v.x / len, v.y / len};
}

// Direction of the outline segment holding a distance along the outline.
std::optional<Vec2> outline_direction_at(const TrackGeometry& geometry, double distance) {
    const std::size_t points = geometry.point_count();
    if (points < 2) {
        return std::nullopt;
    }
    const auto& cumulative = geometry.cumulative;
    const auto below = static_cast<std::size_t>(
        std::lower_bound(cumulative.begin(), cumulative.end(), distance) - cumulative.begin());
    const std::size_t segment = std::min(below == 0 ? 0 : below - 1, points - 2);
    return unit(to_vec(geometry.xy[segment + 1]) - to_vec(geometry.xy[segment]));
}

}  // namespace

struct LapDetector::StepGeometry {
    std::uint64_t i = 0;
    std::uint64_t l = 0;
    Point last;
    Point current;
    double moved_flat = 0.0;  // metres from the last position, in the finish frame
    mutable std::optional<LocalFrame> last_frame;  // around the last position, when needed

    const LocalFrame& frame_of_last() const {
        if (!last_frame) {
            last_frame = LocalFrame::around(last);
        }
        return *last_frame;
    }
    // No point of the step comes within `radius` of a point this far from L.
    bool stays_away_from(double distance_from_last, double radius) const {
        return distance_from_last - moved_flat > radius + 1.0;
    }
    double dt = 0.0;
    double finish_to_last = 0.0;
    double finish_to_current = 0.0;
    bool is_last_sample = false;

    double index_at(double t) const {
        return static_cast<double>(l) + t * static_cast<double>(i - l);
    }
};

std::optional<SectorGate> make_sector_gate(const Track& track, Point sector_start,
                                           double sector_start_distance) {
    if (!track.geometry() || track.geometry()->point_count() < 2) {
        return std::nullopt;
    }
    const auto direction = outline_direction_at(*track.geometry(), sector_start_distance);
    if (!direction) {
        return std::nullopt;
    }
    return SectorGate{track_frame(track).to_local(sector_start), *direction};
}

LapDetector LapDetector::from_track(FileHandle file, TrackHandle track) {
    LapDetector detector;
    detector.file_ = std::move(file);
    detector.finish_ = track->finish_point();
    for (const Sector& sector : track->sectors()) {
        detector.sector_points_.push_back(sector.start_point);
    }
    if (detector.sector_points_.empty()) {
        detector.sector_points_.push_back(detector.finish_);
    }
    if (const auto boundaries = track->sector_distances()) {
        std::vector<SectorGate> gates;
        for (std::size_t k = 0; k < detector.sector_points_.size(); ++k) {
            if (k >= boundaries->size()) {
                break;
            }
            auto gate = make_sector_gate(*track, detector.sector_points_[k], (*boundaries)[k]);
            if (!gate) {
                break;
            }
            gates.push_back(*gate);
        }
        if (gates.size() == detector.sector_points_.size()) {
            detector.gates_ = std::move(gates);
        }
    }
    if (track->geometry() && track->geometry()->point_count() >= 2) {
        if (const auto nearest = track->nearest_track_distance(detector.finish_)) {
            if (auto direction =
                    outline_direction_at(*track->geometry(), nearest->track_distance)) {
                detector.finish_tangent_ =
                    FinishTangent{track_frame(*track).to_local(detector.finish_), *direction};
            }
        }
    }
    detector.finish_frame_ = LocalFrame::around(detector.finish_);
    detector.track_frame_ = track_frame(*track);
    detector.track_ = std::move(track);
    return detector;
}

LapDetector LapDetector::from_points(FileHandle file, Point finish,
                                     std::vector<Point> sector_points) {
    LapDetector detector;
    detector.file_ = std::move(file);
    detector.finish_ = finish;
    detector.sector_points_ = std::move(sector_points);
    if (detector.sector_points_.empty()) {
        detector.sector_points_.push_back(finish);
    }
    detector.finish_frame_ = LocalFrame::around(finish);
    return detector;
}

void LapDetector::set_gap_kind(std::uint64_t sample_id, std::uint8_t kind) {
    gap_kinds_.insert_or_assign(sample_id, kind);
}

std::optional<Point> LapDetector::position_of(std::uint64_t i) const {
    return ahead_ ? ahead_->position(*file_, i) : file_reads::position_at_sample(*file_, i);
}

double LapDetector::time_of(std::uint64_t i) const {
    return ahead_ ? ahead_->time(*file_, i) : file_reads::time_of_sample(*file_, i);
}

LapDetector::LastPosition LapDetector::last_position_at(std::uint64_t i, Point position) const {
    return LastPosition{i, position, distance_to_finish(position)};
}

// Far from the finish a flat-frame distance is as good as the great-circle one
// (every use compares it with 30 m); near it, the great-circle distance counts.
double LapDetector::distance_to_finish(Point p) const {
    const double flat = length(finish_frame_.to_local(p));
    if (flat > kFarFromFinish) {
        return flat;
    }
    return haversine_distance(finish_, p);
}

// Faster than 300 m/s between the two samples; the great-circle distance
// decides when the flat one is near the limit (within a few metres in 10 km the
// two agree to far better than 1 %).
bool LapDetector::moves_implausibly(const StepGeometry& g) const {
    const double flat = g.moved_flat;
    const double limit = kImplausibleSpeed * g.dt;
    if (flat > 10000.0) {
        // Far apart the flat frame is no longer a close estimate.
        return haversine_distance(g.last, g.current) / g.dt > kImplausibleSpeed;
    }
    if (flat < 0.99 * limit) {
        return false;
    }
    if (flat > 1.01 * limit) {
        return true;
    }
    return haversine_distance(g.last, g.current) / g.dt > kImplausibleSpeed;
}

void LapDetector::read_ahead() {
    // Only a pass to the end reads ahead: a growing file would be copied anew
    // every few samples.
    const std::uint64_t count = file_reads::sample_count(*file_);
    if (!ahead_ || ahead_->times.size() != count) {
        ahead_ = SampleReadAhead::of(*file_);
    }
}

void LapDetector::clear_near_finish_state() {
    pending_crossing_.reset();
    jump_start_.reset();
    jump_check_suppressed_until_.reset();
    crossing_latched_ = false;
}

void LapDetector::start_new_lap(double at, bool at_discontinuity) {
    crossings_.clear();
    start_sector_.reset();
    projection_.reset();
    lap_start_ = at;
    started_at_discontinuity_ = at_discontinuity;
    contains_bridged_gap_ = false;
}

std::optional<Lap> LapDetector::step() {
    const TelemetryFile& file = *file_;
    const std::uint64_t i = next_index_;
    const std::uint64_t count = ahead_ ? ahead_->times.size() : file_reads::sample_count(file);

    const bool cut =
        ahead_ ? ahead_->is_discontinuity(file, i) : file_reads::is_discontinuity(file, i);
    if (i > 0 && cut) {
        return on_discontinuity(i);
    }
    if (!last_position_) {
        previous_sample_ = i;
        if (auto p = position_of(i)) {
            last_position_ = last_position_at(i, *p);
        }
        ++next_index_;
        return std::nullopt;
    }
    settle_start_sector();
    const auto current = position_of(i);
    if (!current) {
        previous_sample_ = i;
        ++next_index_;
        return std::nullopt;
    }

    StepGeometry g;
    g.i = i;
    g.l = last_position_->index;
    g.last = last_position_->position;
    g.current = *current;
    g.moved_flat = length(finish_frame_.to_local(g.current) - finish_frame_.to_local(g.last));
    const double now = time_of(i);
    g.dt = now - time_of(g.l);
    g.finish_to_last = last_position_->to_finish;
    g.finish_to_current = distance_to_finish(g.current);
    g.is_last_sample = i + 1 == count;

    const bool implausible = g.dt > 1e-9 && moves_implausibly(g);
    if (g.dt > 1.0 && !implausible) {
        // A plausible drive across a data gap: positions may settle for a second.
        jump_check_suppressed_until_ = now + 1.0;
    }
    const bool suppressed = jump_check_suppressed_until_ && *jump_check_suppressed_until_ >= now;
    const bool near = g.finish_to_last <= kLineRadius || g.finish_to_current <= kLineRadius;
    if (!near) {
        crossing_latched_ = false;
    }
    if (first_move_pending_ && !implausible) {
        hold_a_start_past_the_finish(g);
    }

    std::optional<double> crossing = find_finish_crossing(g);

    const bool check_jump = g.dt > 1e-9 && !suppressed && (!crossing || (!out_lap_mode_ && !near));
    if (check_jump && implausible) {
        if (!jump_start_) {
            jump_start_ = i;
        }
        if (g.dt <= 1.0) {
            // An outlier: wait for the positions to come back.
            ++next_index_;
            return std::nullopt;
        }
        const auto jump = static_cast<double>(*jump_start_);
        std::optional<Lap> cut = build_lap(
            BuildRequest{jump, LapType::of(LapKind::DiscontinuousLap), false, false, false});
        if (cut) {
            lap_emitted_ = true;
        }
        start_new_lap(jump, true);
        last_position_ = LastPosition{i, g.current, g.finish_to_current};
        jump_start_.reset();
        previous_sample_ = i;
        ++next_index_;
        return cut;
    }

    last_position_ = LastPosition{i, g.current, g.finish_to_current};
    jump_start_.reset();
    record_sector_crossings(g);

    previous_sample_ = i;
    ++next_index_;
    if (!crossing || crossing_latched_) {
        return std::nullopt;
    }
    crossing_latched_ = true;
    if (!track_ && !crossing_direction_) {
        // The direction of motion at the first crossing defines the line.
        crossing_direction_ =
            unit(finish_frame_.to_local(g.current) - finish_frame_.to_local(g.last));
    }
    const double lap_length = *crossing - lap_start_;
    laps_log().trace("crossing_index: {:.2f}, lap_length: {:.2f}, is_out_lap: {}", *crossing,
                     lap_length, out_lap_mode_);
    if (!out_lap_mode_ && lap_length < kMinLapSamples) {
        return std::nullopt;  // too close to the last crossing
    }
    std::optional<Lap> closed = close_lap_at_crossing(*crossing, i);
    previous_sample_ = i;  // the new lap is in progress from this sample on
    return closed;
}

std::optional<Lap> LapDetector::on_discontinuity(std::uint64_t i) {
    const TelemetryFile& file = *file_;
    const auto position = position_of(i);
    const auto id = file_reads::sample_id_at(file, i);
    const std::uint8_t* kind = id ? gap_kinds_.find(*id) : nullptr;
    const bool bridged = kind != nullptr && *kind == kBridgedGapKind;
    if (bridged) {
        // The lap goes on across the gap; sector lines the car passed unseen
        // while the data was missing are entered as unrecorded.
        contains_bridged_gap_ = true;
        const auto boundaries = track_ ? track_->sector_distances() : std::nullopt;
        if (boundaries && position) {
            if (const auto nearest = track_->nearest_track_distance(*position)) {
                for (std::size_t k = 1; k < sector_count() && k < boundaries->size(); ++k) {
                    if ((*boundaries)[k] <= nearest->track_distance && crossings_.size() <= k) {
                        crossings_.resize(k + 1);
                    }
                }
            }
        }
        previous_sample_ = i;
        last_position_.reset();
        if (position) {
            last_position_ = last_position_at(i, *position);
        }
        clear_near_finish_state();
        sectors_seen_.reset();
        ++next_index_;
        return std::nullopt;
    }

    // The interval between i - 1 and i belongs to no lap; a lap that would
    // hold no time at all (a gap right after its start) is not kept.
    std::optional<Lap> cut;
    const auto cut_end = static_cast<double>(i - 1);
    if (cut_end > lap_start_ + 1e-6) {
        cut = build_lap(
            BuildRequest{cut_end, LapType::of(LapKind::DiscontinuousLap), false, true, false});
    }
    if (cut) {
        lap_emitted_ = true;
    }
    start_new_lap(static_cast<double>(i), true);
    previous_sample_ = i;
    last_position_.reset();
    if (position) {
        last_position_ = last_position_at(i, *position);
    }
    out_lap_mode_ = true;
    clear_near_finish_state();
    first_move_pending_ = true;
    ++next_index_;
    return cut;
}

void LapDetector::settle_start_sector() {
    if (start_sector_) {
        return;
    }
    start_sector_ = 0;
    if (!track_ || !last_position_) {
        return;
    }
    const auto boundaries = track_->sector_distances();
    const auto nearest = track_->nearest_track_distance(last_position_->position);
    if (!boundaries || !nearest || nearest->distance > kLineRadius) {
        return;
    }
    const std::size_t limit = std::min(sector_count(), boundaries->size());
    for (std::size_t k = 0; k < limit; ++k) {
        if ((*boundaries)[k] <= nearest->track_distance) {
            start_sector_ = k;
        }
    }
}

// A recording (or a segment after a cut) that begins inside the finish circle with the car
// already past the line never showed the car crossing it: the lap from its first sample is
// partial and must not be timed as a complete one. The car is held as if it had just crossed,
// so the pass that counts is the next one, after it has left the circle. A car standing still
// has not shown where it is heading: its first movement decides.
void LapDetector::hold_a_start_past_the_finish(const StepGeometry& g) {
    const LocalFrame& around_last = g.frame_of_last();
    const Vec2 movement = around_last.to_local(g.current);
    const double moved = length(movement);
    if (moved <= 1e-6) {
        return;
    }
    first_move_pending_ = false;
    if (g.finish_to_last > kLineRadius) {
        return;
    }
    // How far the finish lies behind the car along its motion.
    const double behind = -dot(around_last.to_local(finish_), movement) / moved;
    bool forward = true;
    if (finish_tangent_) {
        const Vec2 l = track_frame_->to_local(g.last);
        forward = dot(finish_tangent_->direction, l - finish_tangent_->position) > kOnTheLine;
    }
    if (behind > kOnTheLine && forward) {
        crossing_latched_ = true;
    }
}

std::optional<double> LapDetector::find_finish_crossing(const StepGeometry& g) {
    const double last_sample_radius = track_ ? 0.001 : kLineRadius + 0.001;
    if (g.is_last_sample && g.finish_to_current <= last_sample_radius) {
        return static_cast<double>(g.i);
    }
    std::optional<double> crossing;
    if (track_) {
        crossing = crossing_with_track(g);
    } else if (crossing_direction_) {
        crossing = crossing_along_direction(g);
    } else {
        crossing = first_crossing(g);
    }
    if (!crossing) {
        crossing = crossing_across_time_gap(g);
    }
    return crossing;
}

std::optional<double> LapDetector::crossing_with_track(const StepGeometry& g) {
    if (g.stays_away_from(g.finish_to_last, kLineRadius)) {
        // The whole step stays clear of the finish circle.
        if (g.finish_to_last > kLineRadius && g.finish_to_current > kLineRadius) {
            pending_crossing_.reset();
        }
        return std::nullopt;
    }
    const LocalFrame& frame = g.frame_of_last();
    const SegmentApproach approach =
        closest_approach(Vec2{}, frame.to_local(g.current), frame.to_local(finish_));
    if (approach.distance > kLineRadius) {
        if (g.finish_to_last > kLineRadius && g.finish_to_current > kLineRadius) {
            pending_crossing_.reset();
        }
        return std::nullopt;
    }
    if (!pending_crossing_ || pending_crossing_->distance > approach.distance) {
        pending_crossing_ = PendingCrossing{g.index_at(approach.t), approach.distance};
    }
    // Confirm the closest pass only once the car is clearly moving away from
    // the line, on its forward side.
    const bool moving_away = g.finish_to_current > g.finish_to_last &&
                             g.finish_to_current >= pending_crossing_->distance + 0.5;
    bool forward = true;
    if (finish_tangent_) {
        const Vec2 c = track_frame_->to_local(g.current);
        forward = dot(finish_tangent_->direction, c - finish_tangent_->position) >= 0.0;
    }
    if (!moving_away || !forward) {
        return std::nullopt;
    }
    const double index = pending_crossing_->index;
    pending_crossing_.reset();
    return index;
}

std::optional<double> LapDetector::crossing_along_direction(const StepGeometry& g) const {
    const LocalFrame& frame = finish_frame_;
    const Vec2 u = *crossing_direction_;
    const Vec2 l = frame.to_local(g.last);
    const Vec2 c = frame.to_local(g.current);
    const Vec2 m = c - l;
    const auto heading = unit(m);
    if (!heading || dot(*heading, u) < 0.5) {
        return std::nullopt;
    }
    const double sl = dot(l, u);
    const double sc = dot(c, u);
    if ((sl > 0.0 && sc > 0.0) || (sl < 0.0 && sc < 0.0) || std::abs(sl - sc) < 1e-9) {
        return std::nullopt;
    }
    const double t = sl / (sl - sc);
    if (t < 0.0 || t > 1.0) {
        return std::nullopt;
    }
    const Vec2 p = l + t * m;
    if (std::abs(u.x * p.y - u.y * p.x) > kLineRadius) {
        return std::nullopt;
    }
    return g.index_at(t);
}

// The first crossing of a file, before the line's direction is known, is
// placed as later ones are: where the path crosses the line through the finish
// point across its direction of motion, which is the foot of the finish point
// on the step. Taking the entry into the circle instead would start the first
// timed lap up to 30 m early. A car already inside the circle and moving away
// has crossed that line by the start of the step (at the start of a recording
// that pass was never seen and does not count); a car standing still has not
// crossed anything yet.
std::optional<double> LapDetector::first_crossing(const StepGeometry& g) const {
    const LocalFrame& around_last = g.frame_of_last();
    const Vec2 movement = around_last.to_local(g.current);
    if (dot(movement, movement) <= 1e-12) {
        return std::nullopt;
    }
    const SegmentApproach approach =
        closest_approach(Vec2{}, movement, around_last.to_local(finish_));
    if (approach.distance > kLineRadius || approach.unclamped_t > 1.0) {
        return std::nullopt;
    }
    return g.index_at(std::max(approach.unclamped_t, 0.0));
}

std::optional<double> LapDetector::crossing_across_time_gap(const StepGeometry& g) const {
    if (g.dt <= 1.0 || !track_ || !track_->geometry() || track_->geometry()->point_count() < 2) {
        return std::nullopt;
    }
    const double total = track_->geometry()->length();
    const auto a = track_->nearest_track_distance(g.last);
    const auto b = track_->nearest_track_distance(g.current);
    if (!a || !b || a->distance > kLineRadius || b->distance > kLineRadius) {
        return std::nullopt;
    }
    if (a->track_distance - b->track_distance < 0.5 * total) {
        return std::nullopt;
    }
    // The car wrapped past the finish during the gap: place the crossing in
    // proportion to how far each end lies from the line.
    const double w0 = std::max(haversine_distance(g.last, finish_), total - a->track_distance);
    const double w1 = std::max(haversine_distance(g.current, finish_), b->track_distance);
    if (w0 + w1 <= 1e-9) {
        return std::nullopt;
    }
    return g.index_at(std::clamp(w0 / (w0 + w1), 0.0, 1.0));
}

void LapDetector::record_sector_crossings(const StepGeometry& g) {
    if (gates_) {
        record_gate_crossings(g);
    } else {
        record_point_crossing(g);
    }
}

std::optional<double> LapDetector::gate_parameter(std::size_t k, Vec2 from, Vec2 to) const {
    const SectorGate& gate = (*gates_)[k];
    const double sl = dot(from - gate.point, gate.direction);
    const double sc = dot(to - gate.point, gate.direction);
    if (sl > 0.0 || sc < 0.0 || sc - sl <= 1e-9) {
        return std::nullopt;
    }
    const double t = std::clamp(-sl / (sc - sl), 0.0, 1.0);
    const Vec2 x = from + t * (to - from);
    if (std::abs(cross(gate.direction, x - gate.point)) > kLineRadius) {
        return std::nullopt;
    }
    return t;
}

void LapDetector::record_gate_crossings(const StepGeometry& g) {
    const std::size_t n = sector_count();
    const LocalFrame& frame = *track_frame_;
    const Vec2 from = frame.to_local(g.last);
    const Vec2 to = frame.to_local(g.current);
    const std::size_t k0 = std::max<std::size_t>(crossings_.size(), 1);
    const bool any_present = std::any_of(crossings_.begin(), crossings_.end(),
                                         [](const SectorCrossing& c) { return c.present; });

    std::optional<std::size_t> chosen;
    double chosen_t = 0.0;
    if (any_present) {
        if (k0 < n) {
            if (auto t = gate_parameter(k0, from, to)) {
                chosen = k0;
                chosen_t = *t;
            }
        }
    } else if (n >= 2) {
        // Joining the track mid-lap: the first gate crossed tells where we are.
        for (std::size_t k = 1; k < n; ++k) {
            if (auto t = gate_parameter(k, from, to); t && (!chosen || *t < chosen_t)) {
                chosen = k;
                chosen_t = *t;
            }
        }
    }
    if (!chosen) {
        return;
    }
    crossings_.resize(*chosen);
    crossings_.push_back(SectorCrossing{true, g.index_at(chosen_t)});
    // A long step may pass several sector lines at once, in order.
    double previous_t = chosen_t;
    for (std::size_t k = *chosen + 1; k < n; ++k) {
        const auto t = gate_parameter(k, from, to);
        if (!t || *t < previous_t - 1e-9) {
            break;
        }
        crossings_.push_back(SectorCrossing{true, g.index_at(*t)});
        previous_t = *t;
    }
}

void LapDetector::record_point_crossing(const StepGeometry& g) {
    const std::size_t n = sector_count();
    const std::size_t k0 = std::max<std::size_t>(crossings_.size(), 1);
    if (k0 >= n) {
        return;
    }
    std::vector<bool> seen(n, false);
    const bool seen_before = sectors_seen_ && (*sectors_seen_)[k0];
    if (!seen_before) {
        const LocalFrame& frame = g.frame_of_last();
        const SegmentApproach approach =
            closest_approach(Vec2{}, frame.to_local(g.current), frame.to_local(sector_points_[k0]));
        if (approach.distance <= kLineRadius && approach.unclamped_t >= 0.0 &&
            approach.unclamped_t <= 1.0) {
            crossings_.resize(k0);
            crossings_.push_back(SectorCrossing{true, g.index_at(approach.unclamped_t)});
            seen[k0] = true;
        }
    }
    sectors_seen_ = std::move(seen);
}

std::vector<Lap> LapDetector::crank_laps() {
    std::vector<Lap> laps;
    laps_log().trace("cranking laps");
    laps_log().trace("i: {}", next_index_);
    read_ahead();
    const std::uint64_t count = file_reads::sample_count(*file_);
    while (next_index_ < count) {
        laps_log().trace("next_index");
        if (auto lap = step()) {
            laps.push_back(std::move(*lap));
        }
    }
    return laps;
}

std::vector<Lap> LapDetector::detect_all_laps() && {
    std::vector<Lap> laps = crank_laps();
    for (Lap& lap : std::move(*this).finish()) {
        laps.push_back(std::move(lap));
    }
    return laps;
}

std::optional<std::vector<Lap>> LapDetector::detect_all_laps(
    const std::atomic<bool>& cancelled) && {
    std::vector<Lap> laps;
    read_ahead();
    const std::uint64_t count = file_reads::sample_count(*file_);
    while (next_index_ < count) {
        if (cancelled.load(std::memory_order_relaxed)) {
            return std::nullopt;
        }
        step_until(std::min(count, next_index_ + kSamplesPerCancelCheck), laps);
    }
    for (Lap& lap : std::move(*this).finish()) {
        laps.push_back(std::move(lap));
    }
    return laps;
}

void LapDetector::step_until(std::uint64_t stop, std::vector<Lap>& laps) {
    while (next_index_ < stop) {
        if (auto lap = step()) {
            laps.push_back(std::move(*lap));
        }
    }
}

std::vector<Lap> LapDetector::advance_to(std::uint64_t limit) {
    std::vector<Lap> laps;
    step_until(std::min(file_reads::sample_count(*file_), limit), laps);
    if (lap_in_progress()) {
        refresh_projection_to(*previous_sample_);
    }
    return laps;
}

void LapDetector::refresh_projection_to(std::uint64_t last_sample) {
    projection_ =
        Projection::refresh(projection_, *file_, lap_start_, static_cast<double>(last_sample),
                            track_, starts_at_recorded_finish());
}

std::optional<Lap> LapDetector::current_lap() {
    if (!lap_in_progress() || static_cast<double>(*previous_sample_) < lap_start_) {
        return std::nullopt;
    }
    refresh_projection_to(*previous_sample_);
    return build_lap(BuildRequest{static_cast<double>(*previous_sample_),
                                  LapType::of(LapKind::CurrentLap), false, true, true});
}

}  // namespace kelvanor::telemetry
