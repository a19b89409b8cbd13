#pragma once
// What a histogram widget draws, worked out before it paints: the bounds its laps are bucketed
// over, each lap's bucket values (counted samples, or seconds spent in each bucket), the scale
// of the count or time axis, and the geometry of the bars and the label texts.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "telemetry-lib/aggregation/timed_sample.hpp"
#include "ui-framework/geometry.hpp"

namespace kelvanor::desk {

inline constexpr std::uint64_t most_histogram_buckets = 512;

struct HistogramBounds {
    double lower = 0.0;
    double upper = 1.0;
    bool valid() const;
    friend bool operator==(const HistogramBounds&, const HistogramBounds&) = default;
};

struct HistogramBoundSettings {
    double value_min = 0.0;
    double value_max = 1.0;
    bool value_min_auto = true;
    bool value_max_auto = true;
};

// The bounds for laps whose values span `data` (none without values): the data range, widened
// around a single value by max(5 % of it, 0.5), with each manual bound in place of the data's.
HistogramBounds histogram_bounds(std::optional<std::pair<double, double>> data,
                                 const HistogramBoundSettings& settings);

// `buckets` values over the bounds: samples counted, or with `time_weighted` the seconds the
// value spends in each bucket moving linearly between neighbouring valid samples (`previous`,
// when given, is counted as the sample before the run). All zeros for invalid bounds.
std::vector<double> lap_bucket_values(std::span<const telemetry::TimedSample> samples,
                                      std::optional<telemetry::TimedSample> previous,
                                      HistogramBounds bounds, std::uint64_t buckets,
                                      bool time_weighted);

// A lap's bucket values after its series changed at its tail: `values` as counted before, with
// the removed samples' share taken off and the appended samples' share added, both runs counted
// from the last sample kept (`kept`, none when there is none with a value), so that a growing
// lap costs only its new samples.
std::vector<double> changed_bucket_values(std::span<const double> values,
                                          std::span<const telemetry::TimedSample> removed,
                                          std::span<const telemetry::TimedSample> appended,
                                          std::optional<telemetry::TimedSample> kept,
                                          HistogramBounds bounds, std::uint64_t buckets,
                                          bool time_weighted);

enum class CountScaleKind : std::uint8_t { linear = 0, logarithmic = 1, empty = 2 };

struct CountScale {
    double lower = 0.0;
    double upper = 0.0;  // the largest positive bucket value
    CountScaleKind kind = CountScaleKind::empty;
    friend bool operator==(const CountScale&, const CountScale&) = default;
};

// The scale shared by every chart of the widget, from all the bucket values drawn. A logarithmic
// scale starts at the power of ten at or below the smallest positive value, one decade lower
// when that value is itself a power of ten.
// The groups the laps that are not shown are averaged in, as positions into `outings` (each
// lap's outing key, 0 without an outing): one group of all when colouring by lap; by outing in
// the order each outing's first lap comes, the laps without an outing together, otherwise.
std::vector<std::vector<std::size_t>> histogram_lap_groups(std::span<const std::uint64_t> outings,
                                                           bool by_outing);

CountScale count_scale(std::span<const std::vector<double>> arrays, bool logarithmic);

// The fraction of the plot height a bucket value reaches, in [0, 1].
double count_fraction(const CountScale& scale, double value);

// The plot area of a chart rectangle: padding 5/7 rem around, 9/7 rem below with axes (else
// 5/7), and the count label column of `label_rems` rems on the left.
kui::Bounds histogram_plot_area(kui::Bounds chart, float rem, float label_rems, bool show_axes);

struct HistogramBar {
    std::size_t bucket = 0;
    kui::Bounds bounds;
};

// The bars of series `k` of `n` placed side by side in each bucket: one per bucket with a
// positive finite value.
std::vector<HistogramBar> histogram_bars(kui::Bounds plot, std::span<const double> values,
                                         const CountScale& scale, std::size_t k, std::size_t n,
                                         float rem);

// A bucket bound with 0 to 4 decimals by its magnitude.
std::string format_bucket_value(double value);

struct BucketTooltip {
    std::string title;  // "{start}–{end} {unit}"
    std::string text;   // "Count: {n}" or "Time: {t} s"
    friend bool operator==(const BucketTooltip&, const BucketTooltip&) = default;
};

// The tooltip of bucket `i` of `n` over `range` holding `value`; the last bucket ends exactly at
// the range's upper bound.
BucketTooltip bucket_tooltip_text(HistogramBounds range, std::size_t i, std::size_t n, double value,
                                  bool time_weighted, const std::string& unit);

// Charts of the multiple mode: 1 column for one lap, 2 for two to four, 3 from five.
std::size_t histogram_grid_columns(std::size_t charts);

}  // namespace kelvanor::desk
