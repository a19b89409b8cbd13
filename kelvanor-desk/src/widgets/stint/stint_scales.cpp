/*
 * Places the laps of a stint along x and maps axis values to pixels. Each lap's extent becomes a
 * span whose offset and scale carry lap-local x to chart x, either end to end or with one slot per
 * lap number. The full x range is then read from those spans. For the other direction, an axis's
 * settings and data give a range, the range gives a scale, and the nearest-point search uses that
 * scale to pass over points that cannot be drawn.
 */
#include "kelvanor-desk/widgets/stint/stint_scales.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "kelvanor-desk/widgets/stint/stint_layout.hpp"

namespace kelvanor::desk {

namespace {

constexpr double span_epsilon = 2.220446049250313e-16;
constexpr double flat_linear_padding = 1.0;
// Half a decade on each side in log space, so a single value of 10 gets a range of about 3.16 to
// 31.6.
const double flat_logarithmic_padding = std::log(10.0) / 2.0;

// The lap's extent in the axis's quantity, with the lap-local x of its samples.
std::optional<StintRange> lap_extent(const telemetry::LapView& lap, telemetry::LapAxis axis) {
    switch (axis) {
        case telemetry::LapAxis::Time:
            return StintRange{0.0, lap.duration()};
        case telemetry::LapAxis::Distance:
            return StintRange{0.0, lap.distance_span().value_or(0.0)};
        case telemetry::LapAxis::TrackDistance:
            break;
    }
    const auto start = lap.track_distance_at(0.0);
    const auto end = lap.track_distance_at(lap.length());
    // An end before the start cannot be used as it stands, so the distance driven is added to the
    // start instead. A start of 4000, an end of 200 and a span of 1200 give 4000 to 5200.
    if (start && end && *start <= *end)
        return StintRange{*start, *end};
    const double from = start.value_or(0.0);
    return StintRange{from, from + lap.distance_span().value_or(0.0)};
}

// The offset takes away the lap's own start before adding the running total: an extent of 100 to
// 400 after 90 of earlier laps has offset -10 and runs from 90 to 390. A missing, reversed or
// non-finite extent takes no room but still adds a span, so indices keep matching the laps.
std::vector<StintLapSpan> end_to_end(const std::vector<std::optional<StintRange>>& extents) {
    std::vector<StintLapSpan> spans;
    double total = 0.0;
    for (const auto& extent : extents) {
        const double a = extent && std::isfinite(extent->first) ? extent->first : 0.0;
        const double b = extent ? extent->second : 0.0;
        const double length = std::isfinite(b - a) && b - a > 0.0 ? b - a : 0.0;
        spans.push_back({.present = extent.has_value(),
                         .offset = total - a,
                         .scale = 1.0,
                         .start = total,
                         .end = total + length});
        total += length;
    }
    return spans;
}

double fraction(double value) {
    return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0;
}

}  // namespace

std::vector<StintLapSpan> stint_lap_spans(
    const std::vector<std::shared_ptr<const telemetry::LapView>>& laps, telemetry::LapAxis axis,
    std::optional<double> track_length) {
    std::vector<std::optional<StintRange>> extents;
    std::vector<StintSlotInput> numbers;
    for (const auto& lap : laps) {
        extents.push_back(lap ? lap_extent(*lap, axis) : std::nullopt);
        const auto type = lap ? std::optional(lap->lap_type()) : std::nullopt;
        numbers.push_back(type && type->is_regular() ? std::optional(type->number) : std::nullopt);
    }
    // Slots need a usable track length, since positions are divided by it. Without one, track
    // distance falls back to the end-to-end layout.
    const bool slots = axis == telemetry::LapAxis::TrackDistance && track_length &&
                       std::isfinite(*track_length) && *track_length > 0.0;
    if (!slots)
        return end_to_end(extents);
    const double length = *track_length;
    const auto lap_slots = assign_lap_slots(numbers);
    std::vector<StintLapSpan> spans;
    for (std::size_t i = 0; i < laps.size(); ++i) {
        const auto s = static_cast<double>(lap_slots[i]);
        if (!extents[i]) {
            spans.push_back({.present = false, .offset = s, .scale = 1.0 / length});
            continue;
        }
        // Start and end are held inside the lap's slot. On a 5000 m track, 1000 to 4000 in slot 3
        // gives 3.2 to 3.8, and 4000 to 5200 stops at the slot's end, 4.0.
        const double p = fraction(extents[i]->first / length);
        const double q = fraction(extents[i]->second / length);
        spans.push_back({.present = true,
                         .offset = s,
                         .scale = 1.0 / length,
                         .start = s + p,
                         .end = s + std::max(p, q)});
    }
    return spans;
}

// `track_slots` must match the way the spans were built, because `offset` is a slot number only in
// that layout. Whole slots are covered even for part laps, so laps in slots 2 and 4 give 2 to 5.
// End to end, the range starts at 0. No present lap gives no range.
std::optional<StintRange> stint_full_range(const std::vector<std::vector<StintLapSpan>>& groups,
                                           bool track_slots) {
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();
    for (const auto& group : groups) {
        for (const StintLapSpan& span : group) {
            if (!span.present)
                continue;
            if (track_slots && std::isfinite(span.offset)) {
                low = std::min(low, span.offset);
                high = std::max(high, span.offset + 1.0);
            } else if (!track_slots) {
                high = std::max(high, span.end);
            }
        }
    }
    if (track_slots)
        return low <= high ? std::optional(StintRange{low, high}) : std::nullopt;
    return high > 0.0 ? std::optional(StintRange{0.0, high}) : std::nullopt;
}

std::optional<StintRange> resolve_stint_axis_range(
    const application::records::plot::AxisSettings& axis, std::optional<StintRange> data) {
    double lower = axis.min;
    double upper = axis.max;
    if (data) {
        double auto_low = 0.0;
        double auto_high = 0.0;
        if (axis.logarithmic) {
            const double a = std::log(data->first);
            const double b = std::log(data->second);
            // Padding is 5% of the span, taken in log space here and in plain units below, where
            // 10 to 30 becomes 9 to 31. Data at or below zero gives non-finite logs, which the
            // final check turns into no range if an automatic limit uses them.
            const double pad = b - a == 0.0 ? flat_logarithmic_padding : 0.05 * (b - a);
            auto_low = std::exp(a - pad);
            auto_high = std::exp(b + pad);
        } else {
            const double pad = data->second - data->first == 0.0
                                   ? flat_linear_padding
                                   : 0.05 * (data->second - data->first);
            auto_low = data->first - pad;
            auto_high = data->second + pad;
        }
        if (axis.min_auto)
            lower = auto_low;
        if (axis.max_auto)
            upper = auto_high;
    } else if (axis.min_auto || axis.max_auto) {
        return std::nullopt;
    }
    // Fixed limits given in reverse are put in order, so 10 and 2 become 2 to 10. A NaN on either
    // side ends in no range.
    const double minimum = std::isnan(lower) ? upper : std::min(lower, upper);
    const double maximum = std::max(lower, upper);
    if (!std::isfinite(minimum) || !std::isfinite(maximum) || !(minimum < maximum) ||
        (axis.logarithmic && !(minimum > 0.0)))
        return std::nullopt;
    return StintRange{minimum, maximum};
}

// NaN means "cannot be drawn", and `stint_nearest_point` relies on it. With 0 to 10 on pixels 100
// to 300, 2.5 lands on 150, or on 250 when inverted. On a log scale of 1 to 100, the value 10
// lands halfway.
float StintAxisScale::place(double value) const {
    double lo = min;
    double hi = max;
    if (logarithmic == 2)
        return NAN;
    if (logarithmic == 1) {
        if (!(value > 0.0) || !(lo > 0.0) || !(hi > 0.0))
            return NAN;
        value = std::log(value);
        lo = std::log(lo);
        hi = std::log(hi);
    }
    const double span = hi - lo;
    if (!std::isfinite(value) || !std::isfinite(lo) || !std::isfinite(hi) || !std::isfinite(span) ||
        !(span > span_epsilon))
        return NAN;
    double t = (value - lo) / span;
    if (inverted)
        t = 1.0 - t;
    return static_cast<float>(pixel_start + (pixel_end - pixel_start) * t);
}

std::optional<std::size_t> stint_nearest_point(const std::vector<traces::SeriesPoint>& points,
                                               double t, const StintAxisScale& scale) {
    if (points.empty())
        return std::nullopt;
    // The binary search needs points sorted by ascending x.
    const auto next =
        std::lower_bound(points.begin(), points.end(), t,
                         [](const traces::SeriesPoint& p, double v) { return p.first < v; });
    const auto at = static_cast<std::size_t>(next - points.begin());
    std::vector<std::size_t> order;
    if (at == points.size())
        order = {at - 1};
    else if (at == 0)
        order = {0};
    else if (std::abs(points[at - 1].first - t) <= std::abs(points[at].first - t))
        order = {at - 1, at};
    else
        order = {at, at - 1};
    for (const std::size_t i : order)
        if (std::isfinite(scale.place(points[i].second)))
            return i;
    return std::nullopt;
}

std::vector<StintAxisScale> stint_axis_scales(
    const std::vector<application::records::plot::AxisSettings>& axes,
    const std::vector<std::optional<StintRange>>& ranges, float top, float height) {
    std::vector<StintAxisScale> scales;
    for (std::size_t i = 0; i < axes.size(); ++i) {
        StintAxisScale scale{.pixel_start = top, .pixel_end = top + height};
        // `ranges` may be shorter than `axes`. An axis without a range keeps the default limits
        // and log mode, so the result still has one scale per axis.
        if (i < ranges.size() && ranges[i]) {
            scale.min = ranges[i]->first;
            scale.max = ranges[i]->second;
            scale.logarithmic = axes[i].logarithmic ? 1 : 0;
        }
        scales.push_back(scale);
    }
    return scales;
}

}  // namespace kelvanor::desk
