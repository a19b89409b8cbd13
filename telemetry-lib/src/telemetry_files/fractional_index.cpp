// Queries of a telemetry file at fractional sample indices, and the inverse
// look-ups from a time or a distance to a fractional index.
#include <cmath>
#include <limits>

#include "telemetry-lib/telemetry_files/distance_index.hpp"
#include "telemetry-lib/telemetry_files/internal_failure.hpp"
#include "telemetry-lib/telemetry_files/interpolation.hpp"
#include "telemetry-lib/telemetry_files/speed_reads.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file.hpp"

namespace kelvanor::telemetry {
namespace {

// Closeness limit shared by the time and distance look-ups. A sample nearer than this to the query
// counts as an exact hit, and queries below it map straight to index 0.
constexpr double index_tolerance = 0.000001;

// The range test is negated as a whole so that a not-a-number fails it too; testing f < 0 or f > 1
// instead would let one through.
void check_fraction(double f) {
    if (!(0.0 <= f && f <= 1.0)) {
        fail_invariant("assertion failed: 0.0 <= t && t <= 1.0");
    }
}

// The two samples an index-weighted read joins: the present samples of a set
// around x inside its segment, with the fraction between them by index.
struct IndexNeighbours {
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    double t = 0.0;
};

// Turns a bracket into two samples and a weight. Lower 4 and upper 8 with x at 5 give t = 1/4.
// With a single side present, both ends name that sample and t is 0, so the value is held rather
// than extrapolated; with neither side there is no pair.
std::optional<IndexNeighbours> index_neighbours(const PresentBracket& around, double x) {
    if (around.has_upper) {
        double t = 0.0;
        // Equal ends would divide by zero, so t stays 0 and that one sample supplies the value.
        if (around.has_lower && around.lower != around.upper) {
            t = (x - static_cast<double>(around.lower)) /
                (static_cast<double>(around.upper) - static_cast<double>(around.lower));
        }
        return IndexNeighbours{around.has_lower ? around.lower : around.upper, around.upper, t};
    }
    if (!around.has_lower) {
        return std::nullopt;
    }
    return IndexNeighbours{around.lower, around.lower, 0.0};
}

// The float column a labelled role names; none when the role is unset or not a float channel.
const ChannelValues* role_column(const TelemetryFileState& state, LabeledChannel role) {
    const auto& slot = state.mandatory_channel_names.get(role);
    if (!slot) {
        return nullptr;
    }
    const auto k = state.channel_index(*slot);
    if (!k || !(*state.channels)[*k].values.is_float()) {
        return nullptr;
    }
    // The pointer refers into the state, so a caller must keep its read guard for as long as it
    // uses the column.
    return &(*state.channels)[*k].values;
}

// Neighbours are sought only within the segment that holds x, so samples on the two sides of a
// discontinuity are not blended. Gives nothing when x lies in no segment or the column has no
// present sample there.
std::optional<double> column_value_at(const TelemetryFileState& state, const ChannelValues& values,
                                      double x, const Interpolation& interpolation) {
    const auto segment = segment_bounds(state, x);
    if (!segment) {
        return std::nullopt;
    }
    const auto pair = index_neighbours(bracket_in_segment(values.present(), *segment, x), x);
    if (!pair) {
        return std::nullopt;
    }
    return interpolation(values.float_at(pair->a), values.float_at(pair->b), pair->t);
}

std::optional<double> role_value_at(const TelemetryFileState& state, LabeledChannel role, double x,
                                    const Interpolation& interpolation) {
    const ChannelValues* values = role_column(state, role);
    if (values == nullptr) {
        return std::nullopt;
    }
    return column_value_at(state, *values, x, interpolation);
}

// Walks the smaller of two sets to find the nearest index present in both.
std::optional<std::uint64_t> common_before(const PresentSamples& small, const PresentSamples& other,
                                           std::uint64_t from, std::uint64_t start) {
    // Each step costs one membership test, so walking the smaller set bounds the work. With small
    // {2, 5, 9}, other {2, 9} and from 6, the walk tries 5, rejects it and returns 2.
    auto candidate = small.last_at_or_before(from);
    while (candidate && *candidate >= start) {
        if (other.contains(*candidate)) {
            return candidate;
        }
        // Index 0 has no predecessor, and subtracting 1 from the unsigned value would wrap to the
        // largest index and restart the walk from the far end.
        if (*candidate == 0) {
            break;
        }
        candidate = small.last_at_or_before(*candidate - 1);
    }
    return std::nullopt;
}

// The upward counterpart of common_before. Here the limit is exclusive, while start in
// common_before is still a valid result.
std::optional<std::uint64_t> common_after(const PresentSamples& small, const PresentSamples& other,
                                          std::uint64_t from, std::uint64_t end) {
    auto candidate = small.first_at_or_after(from);
    while (candidate && *candidate < end) {
        if (other.contains(*candidate)) {
            return candidate;
        }
        candidate = small.first_at_or_after(*candidate + 1);
    }
    return std::nullopt;
}

}  // namespace

double TelemetryFile::time_at_index(double x) const {
    // The temporary read guard lives until the end of the full expression, so the state stays held
    // while the time is computed.
    return time_at_fraction(storage_.read().state(), x);
}

// Asks for the guard with try_read and returns nothing when it gets none, where the other queries
// here use read.
std::optional<SampleAt> TelemetryFile::try_sample_at(double x) const {
    auto guard = storage_.try_read();
    if (!guard) {
        return std::nullopt;
    }
    const TelemetryFileState& state = guard->state();
    // The check below tests n == 0 before it forms n - 1, since the unsigned subtraction would
    // wrap for an empty file. With 5 samples, x = 4.0 is accepted and 4.2 is refused.
    const std::uint64_t n = state.sample_count();
    // -0.0 passes as zero; not-a-number fails every comparison.
    if (!std::isfinite(x) || !(x >= 0.0) || n == 0 || x > static_cast<double>(n - 1) ||
        !segment_bounds(state, x)) {
        return std::nullopt;
    }
    const auto i = static_cast<std::uint64_t>(std::floor(x));
    const auto& ids = state.sample_ids;
    // The id belongs to the sample at or before x, as ids cannot be interpolated, while the time
    // is taken at x itself. A file without ids still gives a time.
    return SampleAt{.sample_id = ids && i < ids->size() ? std::optional((*ids)[i]) : std::nullopt,
                    .time = time_at_fraction(state, x)};
}

// Finds the first sample at or above t and interpolates back to the one before it. For timestamps
// 0.0, 0.1, 0.2 and t = 0.15, i is 2 and f is 0.5, so the result is 1.5. A time past the last
// sample gives nothing.
std::optional<double> TelemetryFile::fractional_index_at_time(double t) const {
    if (t < index_tolerance) {
        return 0.0;
    }
    auto guard = storage_.read();
    const auto& timestamps = *guard->timestamps;
    const auto found = time_index_at_or_above(timestamps, t);
    if (!found) {
        return std::nullopt;
    }
    const std::uint64_t i = found->index;
    const double ti = timestamps[i];
    // Tested before the gap check, so a time that hits the first sample of a segment is found even
    // though the times just before it are not.
    if (std::abs(ti - t) < index_tolerance) {
        return static_cast<double>(i);
    }
    // The binary search needs the cuts in ascending order. A cut equal to i means that sample i
    // opens a segment, so i - 1 is no partner for it.
    const auto& cuts = *guard->discontinuities;
    if (i == 0 || std::binary_search(cuts.begin(), cuts.end(), i)) {
        return std::nullopt;  // the time falls in the gap before a new segment
    }
    const double tp = timestamps[i - 1];
    // Samples this close in time would make the divisor below nearly zero, so the earlier of the
    // two is returned without a fraction.
    if (std::abs(ti - tp) < index_tolerance) {
        return static_cast<double>(i - 1);
    }
    const double f = (t - tp) / (ti - tp);
    check_fraction(f);
    return static_cast<double>(i - 1) + f;
}

// The same scheme as for time, but over an index ordered by distance. With key 100 at sample 7,
// key 110 at sample 8 and d = 104, f is 0.4 and the result is 8 * 0.4 + 7 * 0.6 = 7.4.
std::optional<double> TelemetryFile::fractional_index_at_distance(double d) const {
    if (d < index_tolerance) {
        return 0.0;
    }
    auto guard = storage_.read();
    const TelemetryFileState& state = guard.state();
    if (!state.distance_index.channel || *state.distance_index.channel >= state.channels->size()) {
        return std::nullopt;
    }
    const ChannelValues& column = (*state.channels)[*state.distance_index.channel].values;
    const auto above = distance_index_at_or_above(state.distance_index, column, d);
    // A not-a-number is the largest key a chosen distance channel can hold;
    // no fraction lies between a number and it, so the distance is not found
    // rather than handed to the fraction check as a broken invariant.
    if (!above || std::isnan(above->key)) {
        return std::nullopt;
    }
    if (std::abs(above->key - d) < index_tolerance) {
        return static_cast<double>(above->index);
    }
    // Without a smaller key there is nothing to interpolate from, so a distance short of the first
    // recorded one is not found.
    const auto below = distance_index_below(state.distance_index, column, d);
    if (!below) {
        return std::nullopt;
    }
    const std::uint64_t u = below->index;
    const std::uint64_t e = above->index;
    // Neighbours by distance need not be in file order: the sample above may have the smaller
    // index. Taking min and max keeps the range the right way round, and a cut between the two
    // samples means that no fraction joins them.
    if (u != e && state.has_discontinuity_in(std::min(u, e) + 1, std::max(u, e))) {
        return std::nullopt;
    }
    const double f = (d - below->key) / (above->key - below->key);
    check_fraction(f);
    // Weights both indices instead of adding f to one of them, so it also holds when e is less
    // than u or the two are not adjacent.
    return static_cast<double>(e) * f + static_cast<double>(u) * (1.0 - f);
}

std::optional<double> TelemetryFile::channel_value_at(LabeledChannel role, double x,
                                                      const Interpolation& interpolation) const {
    // As in time_at_index, the temporary guard outlives the call, which keeps the column pointer
    // inside role_value_at valid.
    return role_value_at(storage_.read().state(), role, x, interpolation);
}

std::optional<double> TelemetryFile::speed_at_index(double x) const {
    return channel_value_at(LabeledChannel::Speed, x, lerp_clamped);
}

// Takes one guard and finds the column once for the whole batch, so the results all come from the
// same state. The loop stops at the shorter span, and entries of out beyond xs keep their old
// contents.
void speeds_at_indexes(const TelemetryFile& file, std::span<const double> xs,
                       std::span<std::optional<double>> out) {
    auto guard = file.storage().read();
    const TelemetryFileState& state = guard.state();
    const ChannelValues* values = role_column(state, LabeledChannel::Speed);
    for (std::size_t i = 0; i < xs.size() && i < out.size(); ++i) {
        out[i] =
            values == nullptr ? std::nullopt : column_value_at(state, *values, xs[i], lerp_clamped);
    }
}

// Headings wrap round, so they need their own interpolation: a linear blend of 350 and 10 degrees
// would give 180 halfway, the opposite direction.
std::optional<double> TelemetryFile::heading_at_index(double x) const {
    return channel_value_at(LabeledChannel::Heading, x, interpolate_heading);
}

// Reads latitude and longitude from the same two samples, so the point does not mix a latitude of
// one moment with a longitude of another. The neighbours must therefore be present in both
// columns, which can place them further from x than either column's own neighbours.
std::optional<Point> TelemetryFile::position_at_index(double x) const {
    auto guard = storage_.read();
    const TelemetryFileState& state = guard.state();
    const auto columns = position_columns(state);
    const auto segment = segment_bounds(state, x);
    if (!columns || !segment) {
        return std::nullopt;
    }
    const PresentSamples& lat_set = columns->first.present();
    const PresentSamples& lon_set = columns->second.present();
    if (lat_set.empty() || lon_set.empty()) {
        return std::nullopt;
    }
    const bool lat_smaller = lat_set.count() <= lon_set.count();
    const PresentSamples& small = lat_smaller ? lat_set : lon_set;
    const PresentSamples& other = lat_smaller ? lon_set : lat_set;
    // For a whole x the floor and ceiling agree. If that sample has both coordinates, lower and
    // upper meet on it and it is returned without blending.
    const auto floor_x = static_cast<std::uint64_t>(std::floor(x));
    const auto ceil_x = static_cast<std::uint64_t>(std::ceil(x));
    PresentBracket around;
    if (const auto lower = common_before(small, other, floor_x, segment->start)) {
        around.has_lower = true;
        around.lower = *lower;
    }
    if (const auto upper = common_after(small, other, ceil_x, segment->end)) {
        around.has_upper = true;
        around.upper = *upper;
    }
    const auto pair = index_neighbours(around, x);
    if (!pair) {
        return std::nullopt;
    }
    const ChannelValues& lat = columns->first;
    const ChannelValues& lon = columns->second;
    if (!lat.is_present(pair->a) || !lat.is_present(pair->b) || !lon.is_present(pair->a) ||
        !lon.is_present(pair->b)) {
        return std::nullopt;
    }
    return Point{lerp_clamped(lat.float_at(pair->a), lat.float_at(pair->b), pair->t),
                 lerp_clamped(lon.float_at(pair->a), lon.float_at(pair->b), pair->t)};
}

std::vector<SampleValue> TelemetryFile::channel_row_values_at(const std::vector<std::size_t>& rows,
                                                              double x) const {
    auto guard = storage_.read();
    // The position is worked out once and shared by the rows. The result follows the order of
    // rows, with one value per entry, so a repeated row is repeated in the output.
    const FractionalPosition position = place_fraction(guard.state(), x);
    std::vector<SampleValue> values;
    values.reserve(rows.size());
    for (std::size_t row : rows) {
        values.push_back(guard->value_at(position, row));
    }
    return values;
}

std::optional<SampleValue> TelemetryFile::channel_value_by_name_at(const ChannelName& name,
                                                                   double x) const {
    auto guard = storage_.read();
    // The column number is looked up and used under one guard, so it refers to the state it came
    // from.
    const auto k = guard->channel_index(name);
    if (!k) {
        return std::nullopt;
    }
    return guard->value_at(x, *k);
}

// Goes from role to channel name to column. An unset role and a name with no matching channel both
// give nothing.
std::optional<SampleValue> TelemetryFile::labeled_channel_value_at(OptionalRole role,
                                                                   double x) const {
    auto guard = storage_.read();
    const auto& slot = guard->mandatory_channel_names.get(labeled_channel_of(role));
    if (!slot) {
        return std::nullopt;
    }
    const auto k = guard->channel_index(*slot);
    if (!k) {
        return std::nullopt;
    }
    return guard->value_at(x, *k);
}

// Video positions may be recorded for only some samples, so this searches outwards from x for the
// nearest recorded entry on each side and interpolates between them.
std::optional<VideoAt> TelemetryFile::video_position_at(double x) const {
    auto guard = storage_.read();
    if (!guard->video_positions) {
        return std::nullopt;
    }
    const VideoPositions& entries = *guard->video_positions;
    const std::uint64_t length = entries.size();
    // A negative x or a not-a-number fails the comparison and starts at entry 0; converting either
    // to an unsigned integer would be undefined.
    const std::uint64_t i = (x >= 0.0) ? static_cast<std::uint64_t>(std::floor(x)) : 0;
    if (i >= length) {
        fail_invariant("video position index is outside the file");
    }
    // Entry 0 is never found by the backward search; it is handled below.
    std::optional<std::uint64_t> previous;
    // Stopping at 1 also keeps the unsigned counter from wrapping below zero.
    for (std::uint64_t k = i; k >= 1; --k) {
        if (entries[k]) {
            previous = k;
            break;
        }
    }
    std::optional<std::uint64_t> next;
    for (std::uint64_t k = i + 1; k < length; ++k) {
        if (entries[k]) {
            next = k;
            break;
        }
    }
    std::uint64_t first = 0;
    std::uint64_t second = 0;
    double f = 0.0;
    // Entries at 2 and 6 with x = 5 give f = 3/4.
    if (previous && next) {
        first = *previous;
        second = *next;
        f = (x - static_cast<double>(*previous)) / static_cast<double>(*next - *previous);
    } else if (previous) {
        // Past the last recorded entry the position is held, not extrapolated.
        first = second = *previous;
    } else if (entries[0]) {
        // Nothing was found from entry 1 up to i, so entry 0 is the nearest one behind. With next
        // at 4 and x = 1, f is 0.25; without a next entry, entry 0 serves as both ends.
        first = 0;
        second = next.value_or(0);
        f = next ? x / static_cast<double>(*next) : 0.0;
    } else if (next) {
        // x lies before the first recorded entry, which then stands for both ends.
        first = second = *next;
    } else {
        return std::nullopt;
    }
    const VideoPosition& a = *entries[first];
    const VideoPosition& b = *entries[second];
    // A file cannot be blended, so the nearer entry supplies it; at exactly 0.5 the earlier one
    // does.
    return VideoAt{f > 0.5 ? b.file : a.file, lerp_clamped(a.time, b.time, f)};
}

}  // namespace kelvanor::telemetry
