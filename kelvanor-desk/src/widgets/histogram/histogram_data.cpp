/*
 * Holds the arithmetic of the histogram: value bounds, bucket totals, the scale for bar heights,
 * bar rectangles and tooltip texts. Bounds from histogram_bounds go into lap_bucket_values, whose
 * totals set the count_scale; histogram_bars then turns totals and scale into rectangles inside
 * the area from histogram_plot_area. The functions keep no state between calls, so the caller must
 * pass the same bounds, bucket count and weighting when it updates earlier totals through
 * changed_bucket_values.
 */
#include "kelvanor-desk/widgets/histogram/histogram_data.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "telemetry-lib/aggregation/histogram_bins.hpp"

namespace kelvanor::desk {
namespace {

constexpr double single_value_share = 0.05;
constexpr double single_value_least_pad = 0.5;
// Just below one, so that rounding in log10 and pow cannot hide that a count is an exact power of
// ten.
constexpr double power_of_ten_tolerance = 0.999999999999;
constexpr float root_px = 14.0F;
constexpr float padding_rems = 5.0F / 7.0F;
constexpr float axes_bottom_rems = 9.0F / 7.0F;

}  // namespace

bool HistogramBounds::valid() const {
    return std::isfinite(lower) && std::isfinite(upper) && lower < upper;
}

// Starts from the data's range and then lets each manual side replace its own end. The result can
// be unusable: data from 10 to 20 with a manual minimum of 30 gives 30 to 20, so callers need
// valid() before relying on it.
HistogramBounds histogram_bounds(std::optional<std::pair<double, double>> data,
                                 const HistogramBoundSettings& settings) {
    HistogramBounds bounds;
    if (data && std::isfinite(data->first)) {
        bounds = {data->first, data->second};
        // A single value has no width to divide into buckets, so it is padded on both sides: 200
        // becomes 190 to 210, while 4 gets the least pad and becomes 3.5 to 4.5. A maximum that is
        // not finite is treated the same way.
        if (!std::isfinite(data->second) || !(data->second > data->first)) {
            const double pad =
                std::max(single_value_share * std::fabs(data->first), single_value_least_pad);
            bounds = {data->first - pad, data->first + pad};
        }
    }
    if (!settings.value_min_auto)
        bounds.lower = settings.value_min;
    if (!settings.value_max_auto)
        bounds.upper = settings.value_max;
    return bounds;
}

std::vector<double> lap_bucket_values(std::span<const telemetry::TimedSample> samples,
                                      std::optional<telemetry::TimedSample> previous,
                                      HistogramBounds bounds, std::uint64_t buckets,
                                      bool time_weighted) {
    const auto weight = time_weighted ? telemetry::HistogramWeight::TimeOccupancy
                                      : telemetry::HistogramWeight::SampleCount;
    const auto count = static_cast<std::size_t>(std::min(buckets, most_histogram_buckets));
    // Only time weighting needs the sample before the run, to measure the time between the two.
    // When samples are counted, joining it would count it a second time.
    if (!time_weighted || !previous)
        return telemetry::histogram_bins(samples, bounds.lower, bounds.upper, count, weight);
    // The stretch from the last counted sample to the first new one belongs to the new run.
    std::vector<telemetry::TimedSample> joined;
    joined.reserve(samples.size() + 1);
    joined.push_back(*previous);
    joined.insert(joined.end(), samples.begin(), samples.end());
    return telemetry::histogram_bins(joined, bounds.lower, bounds.upper, count, weight);
}

// Updates totals by binning only the samples that left and those that came, instead of the whole
// lap. The kept sample precedes both runs, so under time weighting the stretch leading into each
// run is taken off or added with it.
std::vector<double> changed_bucket_values(std::span<const double> values,
                                          std::span<const telemetry::TimedSample> removed,
                                          std::span<const telemetry::TimedSample> appended,
                                          std::optional<telemetry::TimedSample> kept,
                                          HistogramBounds bounds, std::uint64_t buckets,
                                          bool time_weighted) {
    std::vector<double> changed(values.begin(), values.end());
    // An empty run is not binned at all, since it would otherwise consist of the kept sample
    // alone.
    const std::vector<double> gone =
        removed.empty() ? std::vector<double>{}
                        : lap_bucket_values(removed, kept, bounds, buckets, time_weighted);
    const std::vector<double> added =
        appended.empty() ? std::vector<double>{}
                         : lap_bucket_values(appended, kept, bounds, buckets, time_weighted);
    // The second length check makes an empty list of removed totals a loop that does nothing.
    for (std::size_t i = 0; i < changed.size() && i < gone.size(); ++i)
        changed[i] -= gone[i];
    for (std::size_t i = 0; i < changed.size() && i < added.size(); ++i)
        changed[i] += added[i];
    return changed;
}

// Finds one scale for all the arrays together, so their bars can be compared. Values that are
// zero, negative or not finite play no part in it.
CountScale count_scale(std::span<const std::vector<double>> arrays, bool logarithmic) {
    double upper = 0.0;
    std::optional<double> smallest;
    for (const auto& values : arrays)
        for (const double v : values)
            if (std::isfinite(v) && v > 0.0) {
                upper = std::max(upper, v);
                smallest = smallest ? std::min(*smallest, v) : v;
            }
    if (!(upper > 0.0) || !smallest)
        return {.lower = 0.0, .upper = upper, .kind = CountScaleKind::empty};
    if (!logarithmic)
        return {.lower = 0.0, .upper = upper, .kind = CountScaleKind::linear};
    // The axis starts at the power of ten below the smallest count: 30 gives 10. A smallest count
    // of exactly 100 would give 100 and a bar of no height, so it moves one decade down to 10.
    double lower = std::pow(10.0, std::floor(std::log10(*smallest)));
    if (lower >= *smallest * power_of_ten_tolerance)
        lower /= 10.0;
    return {.lower = lower, .upper = upper, .kind = CountScaleKind::logarithmic};
}

double count_fraction(const CountScale& scale, double value) {
    double f = 0.0;
    if (scale.kind == CountScaleKind::linear)
        f = value / scale.upper;
    else if (scale.kind == CountScaleKind::logarithmic)
        f = std::log(value / scale.lower) / std::log(scale.upper / scale.lower);
    // Covers what the divisions and logarithms cannot express, such as the logarithm of a zero
    // count. On a logarithmic scale from 10 to 1000, a count of 100 gives 0.5.
    if (!std::isfinite(f))
        return 0.0;
    return std::clamp(f, 0.0, 1.0);
}

// With a rem of 14, labels of 2 rems and axes shown, a 400 by 200 chart loses 10 + 28 pixels on
// the left, 10 on the right, 10 at the top and 18 at the bottom, leaving 352 by 172. A chart too
// small for this gets a size of zero, not a negative one.
kui::Bounds histogram_plot_area(kui::Bounds chart, float rem, float label_rems, bool show_axes) {
    const float p = padding_rems * rem;
    const float bottom = (show_axes ? axes_bottom_rems : padding_rems) * rem;
    const float left = rem * label_rems;
    return {{chart.left() + p + left, chart.top() + p},
            {std::max(0.0F, chart.size.width - 2 * p - left),
             std::max(0.0F, chart.size.height - p - bottom)}};
}

// Divides the plot into one slot per bucket and each slot among n series, of which this call lays
// out the one at position k.
std::vector<HistogramBar> histogram_bars(kui::Bounds plot, std::span<const double> values,
                                         const CountScale& scale, std::size_t k, std::size_t n,
                                         float rem) {
    std::vector<HistogramBar> bars;
    if (values.empty())
        return bars;
    const float u = rem / root_px;
    const float s = plot.size.width / static_cast<float>(values.size());
    float group_gap = 0.0F;
    float series_width = 0.0F;
    float bar_gap = 0.0F;
    if (n <= 1) {
        series_width = std::max(s, 0.0F) / static_cast<float>(std::max<std::size_t>(n, 1));
        bar_gap = std::min(u, 0.12F * series_width);
    } else {
        // With a rem of 14, slots of 40 pixels and two series, the group gap is 5.6, each series
        // gets 17.2 and a bar ends up 16.45 wide. The cap of 0.35 of the slot keeps the gap from
        // eating up narrow slots.
        group_gap = std::min(0.35F * s, std::clamp(0.14F * s, 2 * u, 6 * u));
        series_width = std::max(s - group_gap, 0.0F) / static_cast<float>(n);
        bar_gap = std::min(0.75F * u, 0.06F * series_width);
    }
    // Keeps bars at least a quarter of a design pixel wide, however many buckets share the plot.
    const float width = std::max(0.25F * u, series_width - bar_gap);
    const float height = plot.size.height;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const double v = values[i];
        // Empty buckets produce no bar, so a bar's place in the result is not its bucket; the
        // stored index is.
        if (!std::isfinite(v) || !(v > 0.0))
            continue;
        const auto f = static_cast<float>(count_fraction(scale, v));
        const float left = plot.left() + static_cast<float>(i) * s + group_gap / 2 +
                           static_cast<float>(k) * series_width + bar_gap / 2;
        bars.push_back({i, {{left, plot.top() + height - f * height}, {width, f * height}}});
    }
    return bars;
}

// Larger numbers get fewer decimals: 123.4 gives "123", 1.234 gives "1.23" and 0.05 gives "0.050".
// The choice is made before rounding, so 9.999 becomes "10.00".
std::string format_bucket_value(double value) {
    const double magnitude = std::fabs(value);
    const int decimals = magnitude >= 100    ? 0
                         : magnitude >= 10   ? 1
                         : magnitude >= 1    ? 2
                         : magnitude >= 0.01 ? 3
                                             : 4;
    return fmt::format("{:.{}f}", value, decimals);
}

BucketTooltip bucket_tooltip_text(HistogramBounds range, std::size_t i, std::size_t n, double value,
                                  bool time_weighted, const std::string& unit) {
    const std::size_t count = std::max<std::size_t>(n, 1);
    const double width = (range.upper - range.lower) / static_cast<double>(count);
    const double start = range.lower + static_cast<double>(std::min(i, count - 1)) * width;
    // The last bucket ends exactly at the upper bound, free of rounding from the width. Bucket 1
    // of 4 over 0 to 100 reads 25.0 to 50.0.
    const double end = i + 1 < count ? start + width : range.upper;
    BucketTooltip tooltip;
    tooltip.title = format_bucket_value(start) + "\u2013" + format_bucket_value(end);
    if (!unit.empty())
        tooltip.title += " " + unit;
    tooltip.text =
        time_weighted ? fmt::format("Time: {:.3f} s", value) : fmt::format("Count: {:.0f}", value);
    return tooltip;
}

std::size_t histogram_grid_columns(std::size_t charts) {
    return charts <= 1 ? 1 : charts <= 4 ? 2 : 3;
}

// Returns positions in the input, grouped in order of first appearance. Outings 7, 9, 7 give {0,
// 2} and {1} by outing, or one group {0, 1, 2} otherwise; an empty input gives no groups.
std::vector<std::vector<std::size_t>> histogram_lap_groups(std::span<const std::uint64_t> outings,
                                                           bool by_outing) {
    std::vector<std::vector<std::size_t>> groups;
    std::vector<std::uint64_t> keys;
    for (std::size_t i = 0; i < outings.size(); ++i) {
        const std::uint64_t key = by_outing ? outings[i] : 0;
        const auto found = std::find(keys.begin(), keys.end(), key);
        if (found == keys.end()) {
            keys.push_back(key);
            groups.push_back({i});
        } else {
            groups[static_cast<std::size_t>(found - keys.begin())].push_back(i);
        }
    }
    return groups;
}

}  // namespace kelvanor::desk
