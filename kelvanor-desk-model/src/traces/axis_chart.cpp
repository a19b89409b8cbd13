// Tick, grid and step computations of the axis chart. Label texts are in axis_labels.cpp.

#include "kelvanor-desk-model/traces/axis_chart.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace kelvanor::desk::axis {

namespace {

// Slack for multiples of the step that land a rounding error outside the range.
constexpr double tick_slack = 1e-9;
// Ticks on a logarithmic axis may sit this close outside the range and still count.
constexpr double log_low_slack = 0.999999999999;
constexpr double log_high_slack = 1.000000000001;
// From this many decades apart, a logarithmic axis ticks the decades alone.
constexpr std::int32_t decades_without_multiples = 13;
// Step candidates this far below one still count as whole numbers.
constexpr double integer_step_floor = 0.999999999;
// No range a caller can build needs more ticks than this; it only bounds the loop.
constexpr double tick_loop_limit = 100000.0;

// The domain without its direction: a scale running from 10 down to 2 gives lo 2 and hi 10.
struct Bounds {
    double lo = 0.0;
    double hi = 0.0;
};

// The smaller and the larger bound; a bound that is not a number yields the other one.
Bounds ordered_bounds(const AxisScale& scale) {
    return {std::fmin(scale.domain_start, scale.domain_end),
            std::fmax(scale.domain_start, scale.domain_end)};
}

bool is_positive_finite(double value) {
    return std::isfinite(value) && value > 0.0;
}

// Converting a double outside the integer's range is undefined, so both ends and not-a-number are
// settled before the cast.
std::int64_t saturating_i64(double value) {
    if (std::isnan(value))
        return 0;
    constexpr double low = static_cast<double>(std::numeric_limits<std::int64_t>::min());
    constexpr double high = 9223372036854775807.0;  // rounds up to 2^63
    if (value <= low)
        return std::numeric_limits<std::int64_t>::min();
    // The limit is 2^63, one more than the largest value, so equality has to saturate too.
    if (value >= high)
        return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(value);
}

// Not-a-number would pass through the clamp into the cast, hence the early return. Both 32-bit
// limits are exact as doubles, so clamping is enough here. The infinite logarithm of zero ends at
// the smallest value.
std::int32_t saturating_i32(double value) {
    if (std::isnan(value))
        return 0;
    return static_cast<std::int32_t>(
        std::clamp(value, static_cast<double>(std::numeric_limits<std::int32_t>::min()),
                   static_cast<double>(std::numeric_limits<std::int32_t>::max())));
}

// The decade step an axis spaces itself with: about two to twenty ticks over the span.
double automatic_step(double span) {
    // A span of 40 gives log10(20), about 1.3, floored to 1, so the step is 10. A span of 19 gives
    // log10(9.5), floored to 0, so the step is 1.
    return std::pow(10.0, std::floor(std::log10(0.5 * span)));
}

// The requested step when it is usable and gives at most `max_requested_ticks` ticks.
std::optional<double> usable_requested_step(const AxisChart& chart, Bounds bounds) {
    if (!chart.step || !is_positive_finite(*chart.step))
        return std::nullopt;
    const double s = *chart.step;
    // Counts the multiples of the step within the bounds: 0 to 10 with step 2.5 gives 4 - 0 + 1 =
    // 5. A tiny step can overflow this to infinity, which is refused below.
    const double count = std::floor(bounds.hi / s) - std::ceil(bounds.lo / s) + 1.0;
    if (!std::isfinite(count) || count > max_requested_ticks)
        return std::nullopt;
    return s;
}

std::vector<AxisTickValue> linear_tick_values(const AxisChart& chart, Bounds bounds) {
    double s = 0.0;
    if (auto requested = usable_requested_step(chart, bounds)) {
        s = *requested;
    } else {
        const double span = bounds.hi - bounds.lo;
        if (span == 0.0 || !std::isfinite(span))
            return {};
        s = automatic_step(span);
        if (!is_positive_finite(s))
            return {};
    }
    // Ticks are whole multiples k of the step. The slack is in units of the step: 0.3 / 0.1 comes
    // out just under 3, and without it the tick at 0.3 would be lost.
    const double first_d = std::ceil(bounds.lo / s - tick_slack);
    const double last_d = std::floor(bounds.hi / s + tick_slack);
    // The count is bounded before the casts and the reserve, so an extreme range yields no ticks
    // instead of a huge allocation.
    if (!std::isfinite(first_d) || !std::isfinite(last_d) || first_d > last_d ||
        last_d - first_d > tick_loop_limit)
        return {};
    const std::int64_t first = saturating_i64(first_d);
    const std::int64_t last = saturating_i64(last_d);
    std::vector<AxisTickValue> ticks;
    ticks.reserve(static_cast<std::size_t>(last - first + 1));
    for (std::int64_t k = first; k <= last; ++k) {
        const double value = k == 0 ? 0.0 : static_cast<double>(k) * s;
        // Major follows the multiple and not the position in the list: with step 10 the majors are
        // 0, 100, -100 and so on, and a range from 10 to 40 has none.
        ticks.push_back({.value = value, .major = k % 10 == 0});
        // Stepping past the largest 64-bit value would be signed overflow, so the loop leaves
        // first.
        if (k == std::numeric_limits<std::int64_t>::max())
            break;
    }
    return ticks;
}

std::vector<AxisTickValue> logarithmic_tick_values(Bounds bounds) {
    if (!(bounds.lo > 0.0))
        return {};
    const std::int32_t dmin = saturating_i32(std::floor(std::log10(bounds.lo)));
    const std::int32_t dmax = saturating_i32(std::ceil(std::log10(bounds.hi)));
    // The difference is taken in 64 bits because both decades may be saturated 32-bit limits. From
    // 1 to 1000 it is 3, so each decade gets its multiples 1 to 9.
    const int last_mantissa =
        static_cast<std::int64_t>(dmax) - dmin < decades_without_multiples ? 9 : 1;
    std::vector<AxisTickValue> ticks;
    for (std::int64_t p = dmin; p <= dmax; ++p) {
        const double decade = std::pow(10.0, static_cast<double>(p));
        for (int m = 1; m <= last_mantissa; ++m) {
            const double v = m * decade;
            // The decades are rounded outwards, so candidates can lie outside the range. From 3 to
            // 40 the decades 1, 10 and 100 are tried, and 3 to 9, 10, 20, 30 and 40 stay, with 10
            // the only major.
            if (log_low_slack * bounds.lo <= v && v <= log_high_slack * bounds.hi)
                ticks.push_back({.value = v, .major = m == 1});
        }
    }
    return ticks;
}

// The step the labels are written with: the usable requested step, else the automatic one.
double label_step(const AxisChart& chart, Bounds bounds) {
    // The choice has to match linear_tick_values, or the labels would show too few or too many
    // decimals for the spacing. The starting 1.0 remains when the span is zero or not finite.
    double s = 1.0;
    if (auto requested = usable_requested_step(chart, bounds)) {
        s = *requested;
    } else {
        const double span = bounds.hi - bounds.lo;
        if (std::isfinite(span) && span != 0.0)
            s = automatic_step(std::fabs(span));
    }
    return is_positive_finite(s) ? s : 1.0;
}

bool range_contains_zero(const AxisChart& chart, Bounds bounds) {
    if (chart.logarithmic_ticks)
        return false;
    // The margin is a billionth of the span, so a bound that misses zero by a rounding error still
    // counts as touching it.
    const double e = 1e-9 * std::fabs(bounds.hi - bounds.lo);
    return bounds.lo - e <= 0.0 && bounds.hi + e >= 0.0;
}

}  // namespace

AxisChart AxisChart::with_reference_lines(std::vector<ReferenceLineMark> lines) && {
    reference_lines = std::move(lines);
    return std::move(*this);
}

std::vector<AxisTickValue> axis_tick_values(const AxisChart& chart) {
    const Bounds bounds = ordered_bounds(chart.scale);
    // Equal bounds give no ticks. One bound that is not a number ends here as well, since
    // ordered_bounds then returns the other one twice.
    if (!std::isfinite(bounds.lo) || !std::isfinite(bounds.hi) || bounds.lo >= bounds.hi)
        return {};
    return chart.logarithmic_ticks ? logarithmic_tick_values(bounds)
                                   : linear_tick_values(chart, bounds);
}

std::vector<AxisTick> compute_axis_ticks(const AxisChart& chart) {
    const std::vector<AxisTickValue> values = axis_tick_values(chart);
    const double step = label_step(chart, ordered_bounds(chart.scale));
    std::vector<AxisTick> ticks;
    ticks.reserve(values.size());
    for (const AxisTickValue& tick : values) {
        // On a logarithmic axis the spacing varies, so each tick sets its own decimals: 0.01 gets
        // two and 100 gets none.
        const double label_step_here = chart.logarithmic_ticks ? tick.value : step;
        ticks.push_back({.value = tick.value,
                         .major = tick.major,
                         .label = format_axis_tick_label(tick.value, label_step_here)});
    }
    // The ticks ascend, so the unit lands on the label of the largest value.
    if (chart.unit && !ticks.empty())
        ticks.back().label += " " + chart.unit->str();
    return ticks;
}

std::vector<double> axis_grid_values(const AxisChart& chart) {
    if (!chart.show_grid)
        return {};
    const bool contains_zero = range_contains_zero(chart, ordered_bounds(chart.scale));
    if (*chart.show_grid == ShowAxisGrid::ShowZeroline)
        return contains_zero ? std::vector<double>{0.0} : std::vector<double>{};
    std::vector<double> values;
    bool has_zero = false;
    for (const AxisTickValue& tick : axis_tick_values(chart)) {
        values.push_back(tick.value);
        has_zero = has_zero || tick.value == 0.0;
    }
    // The zero margin scales with the span but the tick slack with the step. From 5e-10 to 1 with
    // the automatic step 0.1, zero lies within the margin yet gets no tick, so it is added here.
    // It goes at the end, so the values need not be ascending.
    if (contains_zero && !has_zero)
        values.push_back(0.0);
    return values;
}

std::uint8_t tick_label_priority(double value, bool major) {
    if (value == 0.0)
        return 0;
    return major ? 1 : 2;
}

// Returns indices into ticks: zero first, then majors, then the rest. The stable sort keeps axis
// order within a rank, so ticks at 90, 100 and 110 with 100 major give 1, 0, 2.
std::vector<std::size_t> tick_label_priority_order(const std::vector<AxisTick>& ticks) {
    std::vector<std::size_t> order(ticks.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::ranges::stable_sort(order, {}, [&](std::size_t i) {
        return tick_label_priority(ticks[i].value, ticks[i].major);
    });
    return order;
}

std::vector<double> nice_step_candidates(double base, bool integer_only) {
    // Rounding picks the decade nearest to the base on the logarithmic scale. Base 30 gives 1, so
    // the candidates are 1, 2, 5, 10, 20 and 50; base 40 gives 2, so they run from 10 to 500.
    const std::int32_t e = saturating_i32(std::round(std::log10(base)));
    std::vector<double> candidates;
    // The powers are 64-bit so that subtracting one from a saturated exponent cannot overflow.
    for (std::int64_t power : {static_cast<std::int64_t>(e) - 1, static_cast<std::int64_t>(e)}) {
        const double decade = std::pow(10.0, static_cast<double>(power));
        for (double mantissa : {1.0, 2.0, 5.0}) {
            const double candidate = decade * mantissa;
            if (!integer_only || candidate >= integer_step_floor)
                candidates.push_back(candidate);
        }
    }
    // With whole numbers required, a base of 0.3 offers 0.01 to 0.5 and all are rejected; the step
    // 1 keeps the list from being empty.
    if (candidates.empty())
        candidates.push_back(1.0);
    return candidates;
}

}  // namespace kelvanor::desk::axis
