/*
 * Maps positions in a lap, counted in samples from its start, to distances along a track outline
 * and back. Projection::start places a cursor on the track, and advance then walks the recorded
 * samples, moves the cursor and has record fill two logs, one keyed by lap position and one by
 * distance. The lookups interpolate in these logs, up to the last sample read. refresh continues
 * an existing projection for a new lap end, so samples already read are not read again. A
 * SampleReadAhead can supply the sample data from memory; without one, each sample is asked of the
 * file.
 */
#include "telemetry-lib/laps/projection.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "laps/file_reads.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file.hpp"

namespace kelvanor::telemetry {

namespace {

// A projection closer than this to the finish along the outline is anchored at 0.
constexpr double kFinishAnchorMetres = 30.0;

// Converts with the fraction cut off, so 12.7 gives 12. Zero, negative values and NaN give 0; the
// negated comparison is what catches NaN.
std::uint64_t saturating_index(double value) {
    if (!(value > 0.0)) {
        return 0;
    }
    // The literal rounds to 2^64 as a double, the first value that does not fit. Casting it or
    // anything larger to a 64-bit integer would be undefined behaviour.
    if (value >= 18446744073709551615.0) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    return static_cast<std::uint64_t>(value);
}

bool has_outline(const Track& track) {
    return track.geometry().has_value() && track.geometry()->point_count() >= 2 &&
           !track.geometry()->cumulative.empty();
}

std::optional<Point> position_of(const TelemetryFile& file, std::uint64_t i,
                                 const SampleReadAhead* ahead) {
    return ahead ? ahead->position(file, i) : file_reads::position_at_sample(file, i);
}

// Both ends of the range are included, and the upper one is cut to the last sample of the file.
// Samples without a position are skipped, and a range that starts past the end gives nothing.
std::optional<Point> first_position_in(const TelemetryFile& file, std::uint64_t from,
                                       std::uint64_t to, const SampleReadAhead* ahead) {
    const std::uint64_t count = file_reads::sample_count(file);
    if (count == 0) {
        return std::nullopt;
    }
    const std::uint64_t last = std::min(to, count - 1);
    for (std::uint64_t i = from; i <= last; ++i) {
        if (auto p = position_of(file, i, ahead)) {
            return p;
        }
    }
    return std::nullopt;
}

// Whether a lap that starts on a recorded finish crossing is placed at track
// distance 0 rather than at the projection of its first position.
bool anchors_at_finish(const TelemetryFile& file, std::uint64_t s0, std::uint64_t s1,
                       const Track& track, const SampleReadAhead* ahead) {
    // Without an outline the answer is also true: start then takes its anchored branch and gives
    // up there.
    if (!has_outline(track) || s0 > s1) {
        return true;
    }
    const auto first = first_position_in(file, s0, s1, ahead);
    if (!first) {
        return true;
    }
    const auto placed = track.start_tracking(*first);
    if (!placed) {
        return true;
    }
    const double d = placed->track_distance;
    const double total = track.geometry()->length();
    // The outline is treated as a loop, so the distance to the finish is the shorter way round. On
    // a 5000 m track, a first position at 4980 m is 20 m away and is anchored, while one at 45 m
    // keeps its own projection. A NaN distance anchors as well.
    return !(std::min(d, total - d) > kFinishAnchorMetres);
}

}  // namespace

// Returns an empty read-ahead for a file without samples, and null if the timestamps cannot be
// read or their number differs from the sample count.
std::shared_ptr<const SampleReadAhead> SampleReadAhead::of(const TelemetryFile& file) {
    auto ahead = std::make_shared<SampleReadAhead>();
    const std::uint64_t count = file.sample_count();
    if (count == 0) {
        return ahead;
    }
    auto times = file.timestamps_in(0, count);
    if (!times || times->size() != count) {
        return nullptr;
    }
    ahead->times = std::move(*times);
    ahead->positions = file.positions();
    // A file without positions answers none for every sample without asking the file again.
    ahead->positions.resize(count);
    ahead->discontinuities = file.discontinuities();
    return ahead;
}

std::optional<Point> SampleReadAhead::position(const TelemetryFile& file, std::uint64_t i) const {
    // Indexes beyond the stored data are passed on to the file, so an empty read-ahead still gives
    // answers.
    return i < positions.size() ? positions[i] : file_reads::position_at_sample(file, i);
}

double SampleReadAhead::time(const TelemetryFile& file, std::uint64_t i) const {
    return i < times.size() ? times[i] : file_reads::time_of_sample(file, i);
}

bool SampleReadAhead::is_discontinuity(const TelemetryFile& file, std::uint64_t i) const {
    // The range test uses times because discontinuities lists only the cuts, so its length does
    // not tell which samples were covered. The search below needs that list in ascending order.
    if (i >= times.size()) {
        return file_reads::is_discontinuity(file, i);
    }
    return std::binary_search(discontinuities.begin(), discontinuities.end(), i);
}

// Takes the longitude scale from the track when it has geometry, so that sample points are
// measured in the track's own scale.
LocalFrame track_frame(const Track& track) {
    const Point origin = track.finish_point();
    if (track.geometry().has_value()) {
        return LocalFrame{origin, track.lon_scale()};
    }
    return LocalFrame::around(origin);
}

// Lap positions count from the fractional start of the lap. With a start of 100.4, first_index is
// 101 and start_offset 0.6, so sample 103 lies at 2.6. The subtraction is unsigned, so the sample
// must not come before first_index.
double Projection::lap_position_of(std::uint64_t sample) const {
    return static_cast<double>(sample - first_index) + start_offset;
}

// Valid only after at least one sample has been read; the lookups check has_read_samples before
// they call this.
double Projection::last_read_position() const {
    return lap_position_of(next_index - 1);
}

std::optional<Projection> Projection::start(const TelemetryFile& file, double start, double end,
                                            TrackHandle track, bool starts_at_finish,
                                            const SampleReadAhead* ahead) {
    if (!track) {
        return std::nullopt;
    }
    const double first = std::ceil(start);
    const std::uint64_t s0 = saturating_index(first);
    const std::uint64_t s1 = saturating_index(std::floor(end));

    Projection projection;
    projection.track = track;
    if (starts_at_finish && anchors_at_finish(file, s0, s1, *track, ahead)) {
        if (!has_outline(*track)) {
            return std::nullopt;
        }
        // last_point stays unset here, so the first sample adds no travelled length and the cursor
        // sets off from exactly 0.
        projection.cursor = TrackPositionState{0.0, 0.0, 0.0};
    } else {
        // Prefers the first recorded position inside the lap, and falls back to the file's
        // position at the fractional start when there is none.
        std::optional<Point> position =
            s0 <= s1 ? first_position_in(file, s0, s1, ahead) : std::nullopt;
        if (!position) {
            position = file_reads::position_at_index(file, start);
        }
        if (!position) {
            return std::nullopt;
        }
        const auto placed = track->start_tracking(*position);
        if (!placed) {
            return std::nullopt;
        }
        projection.last_point = to_vec(placed->position);
        projection.last_distance = placed->track_distance;
        projection.cursor = TrackPositionState{placed->state.fraction, placed->track_distance, 0.0};
    }
    projection.first_index = s0;
    projection.next_index = s0;
    projection.start_offset = static_cast<double>(s0) - start;
    projection.advance(file, s1, ahead);
    // An anchored start has no distance until advance has placed a sample, so a lap in which none
    // could be placed gives no projection.
    if (!projection.last_distance) {
        return std::nullopt;
    }
    return projection;
}

std::optional<Projection> Projection::refresh(const std::optional<Projection>& existing,
                                              const TelemetryFile& file, double start, double end,
                                              const TrackHandle& track, bool starts_at_finish,
                                              const SampleReadAhead* ahead) {
    if (!track) {
        return std::nullopt;
    }
    // Reuse requires the very same track handle. start and starts_at_finish play no part in this
    // case, so an existing projection must belong to a lap with the same start.
    if (existing && existing->track == track) {
        Projection copy = *existing;
        const std::uint64_t last = saturating_index(std::floor(end));
        copy.advance(file, last, ahead);
        // When the lap became shorter, next_index moves back to just after the new last sample.
        // Having read up to sample 500, a new end of 420.8 gives 421. Entries beyond that stay in
        // the logs, and the lookups pass over them. The test for the maximum keeps last + 1 from
        // wrapping to 0.
        const std::uint64_t bound =
            last == std::numeric_limits<std::uint64_t>::max() ? last : last + 1;
        copy.next_index = std::min(bound, copy.next_index);
        return copy;
    }
    return Projection::start(file, start, end, track, starts_at_finish, ahead);
}

// A car standing at 250 m at lap positions 10, 11 and 12 adds three entries to forward but only
// one to reverse, from 250 to 10. This keeps the keys of reverse strictly increasing.
void Projection::record(double lap_position, double distance) {
    forward.push_back({lap_position, distance});
    // The cursor never moves backwards, so track distances arrive in order; a
    // distance already present keeps the first lap position that reached it.
    if (reverse.empty() || distance > reverse.back().key) {
        reverse.push_back({distance, lap_position});
    }
}

// Reads from next_index up to and including last_sample, so a later call with a higher end carries
// on where this one stopped.
void Projection::advance(const TelemetryFile& file, std::uint64_t last_sample,
                         const SampleReadAhead* ahead) {
    const std::uint64_t count = file_reads::sample_count(file);
    if (count == 0 || !track) {
        return;
    }
    const std::uint64_t last = std::min(last_sample, count - 1);
    const LocalFrame frame = track_frame(*track);
    while (next_index <= last) {
        const std::uint64_t i = next_index;
        const double p = lap_position_of(i);
        // Moves on before any of the exits below, so a sample that is skipped still counts as read
        // and the loop cannot stall on it.
        ++next_index;
        const auto position = position_of(file, i, ahead);
        if (!position) {
            continue;
        }
        const bool cut =
            ahead ? ahead->is_discontinuity(file, i) : file_reads::is_discontinuity(file, i);
        if (last_point && cut) {
            // After a gap in the recording, re-place the car on the outline
            // unless that would move it behind the distance already reached.
            const auto placed = track->start_tracking(*position);
            // With 1200 m already reached, a placement at 1350 m is taken over and the travelled
            // length starts again from 0. One at 900 m is ignored, and the sample is handled like
            // any other below.
            if (placed && (!last_distance || placed->track_distance >= *last_distance)) {
                const double d = placed->track_distance;
                cursor = TrackPositionState{placed->state.fraction, d, 0.0};
                accumulated = 0.0;
                last_point = to_vec(placed->position);
                last_distance = d;
                record(p, d);
                continue;
            }
        }
        const Vec2 q = frame.to_local(*position);
        if (last_point) {
            accumulated += length(q - *last_point);
        }
        // Updated even if advance_position then refuses the sample, so the next step is measured
        // from here and no stretch is added twice.
        last_point = q;
        if (!track->advance_position(cursor, LocalPoint{q.x, q.y}, accumulated)) {
            continue;
        }
        last_distance = cursor.distance;
        record(p, cursor.distance);
    }
}

namespace {

// The first entry whose key is not below `key`, as SharedEntryLog::lower_bound finds it,
// searched outwards from `guess` (any index): a gallop to a bracket lo < hi with
// key(lo) < key <= key(hi), then a search inside it; the ends stand for keys below and above
// every entry. Quick when the guess is near, as for keys that advance about evenly.
std::size_t lower_bound_near(const SharedEntryLog& log, double key, std::size_t guess) {
    const std::size_t size = log.size();
    if (size == 0)
        return 0;
    const auto before = [&](std::size_t i) { return log[i].key < key; };
    const std::size_t at = std::min(guess, size - 1);
    std::size_t stride = 1;
    std::size_t lo = 0;
    std::size_t hi = size;
    if (before(at)) {
        lo = at;
        // The stride doubles with each hit. With a guess of 10 and the answer at 17, the probes at
        // 11 and 13 are below the key and 17 is not, which leaves [14, 17].
        while (lo + stride < size && before(lo + stride)) {
            lo += stride;
            stride *= 2;
        }
        hi = std::min(lo + stride, size);
        ++lo;  // key(lo - 1) < key: the answer is in [lo, hi]
    } else {
        hi = at;
        // The same search downwards; testing hi >= stride first keeps the unsigned index from
        // wrapping. From a guess of 30 with the answer at 17, the probes at 29, 27 and 23 are not
        // below the key but 15 is, which leaves [16, 23].
        while (hi >= stride && !before(hi - stride)) {
            hi -= stride;
            stride *= 2;
        }
        lo = hi >= stride ? hi - stride + 1 : 0;  // the answer is in [lo, hi]
    }
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (before(mid))
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

}  // namespace

// Gives the track distance at lap position p. NaN and positions clearly before the start give
// nothing, while a position past the last usable entry gets the distance of that entry instead of
// an extrapolated one.
std::optional<double> Projection::forward_lookup(double p) const {
    if (!(p >= -1e-6) || !has_read_samples()) {
        return std::nullopt;
    }
    const double last = last_read_position();
    // Every entry was read by the last sample read unless a longer lap shares the log.
    const std::size_t end =
        !forward.empty() && forward.back().key <= last ? forward.size() : forward.upper_bound(last);
    if (end == 0) {
        return std::nullopt;
    }
    const MapEntry& reached = forward[end - 1];
    if (p > reached.key + 1e-6) {
        return reached.value;
    }
    const double q = std::clamp(p, 0.0, reached.key);
    // Keys are lap positions of samples, one apart at least: the entry for q is near q
    // entries past the first (fewer where samples had no position).
    const double entries_before = std::floor(q - forward[0].key);
    const std::size_t guess =
        entries_before > 0.0
            ? static_cast<std::size_t>(std::min(entries_before, static_cast<double>(end - 1)))
            : 0;
    const std::size_t at = lower_bound_near(forward, q, guess);
    if (at < end && forward[at].key == q) {
        return forward[at].value;
    }
    // Before the first entry there is no earlier neighbour to interpolate from.
    if (at >= end || at == 0) {
        return std::nullopt;
    }
    const MapEntry& next = forward[at];
    const MapEntry& previous = forward[at - 1];
    if (next.value == 0.0) {
        return 0.0;
    }
    if (std::abs(next.key - previous.key) < 1e-6) {
        return previous.value;
    }
    // Between entries (2.6, 150) and (3.6, 160), position 3.1 gives f = 0.5 and a distance of 155.
    const double f = (q - previous.key) / (next.key - previous.key);
    return previous.value * (1.0 - f) + next.value * f;
}

std::optional<std::size_t> Projection::reverse_at_or_above(double key, double limit) const {
    // Entries past the lap's end (a copy shares its map with a longer lap)
    // are passed over.
    for (std::size_t i = reverse.lower_bound(key); i < reverse.size(); ++i) {
        if (reverse[i].value <= limit) {
            return i;
        }
    }
    return std::nullopt;
}

// The counterpart for the neighbour below: i runs one past the candidate, so the loop can end at 0
// without an unsigned index going negative.
std::optional<std::size_t> Projection::reverse_at_or_below(double key, double limit) const {
    for (std::size_t i = reverse.upper_bound(key); i > 0; --i) {
        if (reverse[i - 1].value <= limit) {
            return i - 1;
        }
    }
    return std::nullopt;
}

// Gives the lap position at which distance d was first reached. Unlike forward_lookup, it returns
// nothing for a distance beyond the furthest one recorded.
std::optional<double> Projection::reverse_lookup(double d) const {
    if (!(d >= -1e-6) || !has_read_samples()) {
        return std::nullopt;
    }
    const double limit = last_read_position() + 1e-6;
    const double key = std::max(d, 0.0);
    const auto above = reverse_at_or_above(key, limit);
    if (!above) {
        return std::nullopt;
    }
    const MapEntry& next = reverse[*above];
    if (next.value < 1e-6) {
        return 0.0;
    }
    const auto below = reverse_at_or_below(key, limit);
    if (!below) {
        return std::nullopt;
    }
    const MapEntry& previous = reverse[*below];
    // If d matches an entry exactly, both searches return that same entry; leaving here avoids
    // dividing 0 by 0.
    if (std::abs(next.key - previous.key) < 1e-6) {
        return previous.value;
    }
    // Between entries (1000, 40) and (1010, 41), distance 1004 gives f = 0.4 and lap position
    // 40.4.
    const double f = (key - previous.key) / (next.key - previous.key);
    return previous.value * (1.0 - f) + next.value * f;
}

}  // namespace kelvanor::telemetry
