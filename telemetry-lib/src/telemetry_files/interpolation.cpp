/*
 * Finds what surrounds a fractional sample index and blends values there without crossing a
 * discontinuity. An index is first placed in its segment and given a time; that position then
 * serves to look up a channel's nearest present samples and the weight between them. A cut, a time
 * gap over the channel's threshold or an index out of range gives no neighbours rather than an
 * invented value.
 */
#include "telemetry-lib/telemetry_files/interpolation.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kelvanor::telemetry {

// With 10 samples and a cut at 5, x = 4 gives [0, 5) and x = 5 gives [5, 10). x = 4.5 gives
// nothing, as its upper neighbour 5 is not below the end 5.
std::optional<SegmentBounds> segment_bounds(const TelemetryFileState& state, double x) {
    const std::uint64_t n = state.sample_count();
    // n is tested for zero before n - 1 is formed, as the unsigned subtraction would wrap.
    if (!std::isfinite(x) || x < 0.0 || n == 0 || x > static_cast<double>(n - 1)) {
        return std::nullopt;
    }
    const auto floor_x = static_cast<std::uint64_t>(std::floor(x));
    const auto ceil_x = static_cast<std::uint64_t>(std::ceil(x));
    const auto& cuts = *state.discontinuities;
    // Segment start: the last discontinuity at or before floor(x).
    auto after_floor = std::upper_bound(cuts.begin(), cuts.end(), floor_x);
    const std::uint64_t start = after_floor == cuts.begin() ? 0 : *(after_floor - 1);
    // Segment end: the first discontinuity at or after floor(x) + 1.
    auto end_it = std::lower_bound(cuts.begin(), cuts.end(), floor_x + 1);
    const std::uint64_t end = end_it == cuts.end() ? n : *end_it;
    if (ceil_x < end) {
        return SegmentBounds{start, end};
    }
    return std::nullopt;
}

double time_at_fraction(const TelemetryFileState& state, double x) {
    const auto segment = segment_bounds(state, x);
    if (!segment) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    const std::uint64_t n = state.sample_count();
    const auto i = static_cast<std::uint64_t>(std::floor(x));
    const std::uint64_t j = std::min(i + 1, n - 1);
    const double f = x - std::trunc(x);
    const auto& t = *state.timestamps;
    return lerp_clamped(t[i], t[j], f);
}

namespace {

// The time at x for weighting neighbours; not-a-number when x is no valid index.
double time_for_weighting(const std::vector<double>& t, double x) {
    const double truncated = std::trunc(x);
    // Written as a negation so that not-a-number, which fails the comparison, is turned away too
    // before the cast to an integer.
    if (!(truncated >= 0.0) || truncated >= static_cast<double>(t.size())) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    const auto i = static_cast<std::uint64_t>(truncated);
    const std::uint64_t j = std::min<std::uint64_t>(i + 1, t.size() - 1);
    return lerp_clamped(t[i], t[j], x - truncated);
}

}  // namespace

FractionalPosition place_fraction(const TelemetryFileState& state, double x) {
    return {x, segment_bounds(state, x), time_for_weighting(*state.timestamps, x)};
}

std::optional<NeighbourSamples> neighbour_samples(const TelemetryFileState& state,
                                                  const FractionalPosition& position,
                                                  std::size_t channel) {
    const auto& segment = position.segment;
    const double x = position.x;
    if (!segment || channel >= state.channels->size()) {
        return std::nullopt;
    }
    const PresentBracket around = bracket_in_segment(state.present_samples(channel), *segment, x);
    if (around.has_lower && around.has_upper && around.lower == around.upper) {
        return NeighbourSamples{around.lower, around.upper, 0.0};
    }
    if (!around.has_lower && !around.has_upper) {
        return std::nullopt;
    }

    const SamplingEstimate estimate = state.sampling_estimate(channel);
    const auto& t = *state.timestamps;
    const double tx = position.time;

    if (around.has_lower && around.has_upper) {
        const double t_lower = t[around.lower];
        const double t_upper = t[around.upper];
        if (estimate.gap_threshold && std::abs(t_upper - t_lower) > *estimate.gap_threshold) {
            return std::nullopt;  // the two values lie across a gap
        }
        double fraction;
        // Time gives the weight where it can, else the index does: x = 3.25 between samples 2 and
        // 6 gives 1.25 / 4 = 0.3125. That divisor cannot be zero, as equal bounds have returned
        // above.
        if (std::isfinite(t_lower) && std::isfinite(t_upper) && std::isfinite(tx) &&
            t_upper > t_lower) {
            fraction = std::clamp((tx - t_lower) / (t_upper - t_lower), 0.0, 1.0);
        } else {
            fraction = (x - static_cast<double>(around.lower)) /
                       (static_cast<double>(around.upper) - static_cast<double>(around.lower));
        }
        return NeighbourSamples{around.lower, around.upper, fraction};
    }
    // With a present sample on one side only, that sample is held, unless it lies further from x
    // in time than the threshold.
    const std::uint64_t only = around.has_lower ? around.lower : around.upper;
    if (estimate.gap_threshold && std::abs(tx - t[only]) > *estimate.gap_threshold) {
        return std::nullopt;
    }
    return NeighbourSamples{only, only, 0.0};
}

PresentBracket bracket_in_segment(const PresentSamples& present, const SegmentBounds& segment,
                                  double x) {
    PresentBracket around;
    const auto floor_x = static_cast<std::uint64_t>(std::floor(x));
    const auto ceil_x = static_cast<std::uint64_t>(std::ceil(x));
    // Searching down from floor(x) and up from ceil(x) lets a whole x find its own sample on both
    // sides. A hit outside the segment is dropped, not replaced. The casts above need x finite and
    // not negative.
    if (const auto lower = present.last_at_or_before(floor_x); lower && *lower >= segment.start) {
        around.has_lower = true;
        around.lower = *lower;
    }
    if (const auto upper = present.first_at_or_after(ceil_x); upper && *upper < segment.end) {
        around.has_upper = true;
        around.upper = *upper;
    }
    return around;
}

double lerp_clamped(double a, double b, double t) {
    const double value = a + (b - a) * t;
    // Rounding can push the sum just past an endpoint; the clamp keeps it between a and b,
    // whichever is larger.
    return std::clamp(value, std::min(a, b), std::max(a, b));
}

// Turns the shorter way round: 350 to 10 at 0.75 has d = -340 + 360 = 20, so 365, which wraps to
// 5. From 10 to 350, d = -20 gives -5, which becomes 355.
double interpolate_heading(double from, double to, double fraction) {
    double d = to - from;
    if (d > 180.0) {
        d -= 360.0;
    } else if (d < -180.0) {
        d += 360.0;
    }
    const double f = std::clamp(fraction, 0.0, 1.0);
    double r = std::fmod(from + f * d, 360.0);
    if (r < 0.0) {
        r += 360.0;
    }
    return r;
}

}  // namespace kelvanor::telemetry
