#pragma once
// The drawable series of one channel over one lap: points (x strictly increasing) divided into
// gap-free segments, the raw values and gap markers of every sample, readout and statistic
// records, 256-point block summaries with their suffix table, and the nine lap aggregates.
// It grows by appended chunks and shrinks only by splices (a live lap rewriting its tail).
// Owned by the UI thread; readers elsewhere get immutable snapshots.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "kelvanor-desk-model/traces/axis_scale.hpp"
#include "kelvanor-desk-model/traces/block_summary.hpp"
#include "kelvanor-desk-model/traces/decimation.hpp"
#include "kelvanor-desk-model/traces/series_chunk.hpp"
#include "kelvanor-desk-model/traces/streaming_statistics.hpp"

namespace kelvanor::desk::traces {

// Half-open range of point indices drawn as one connected line.
struct PointSegment {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    friend bool operator==(const PointSegment&, const PointSegment&) = default;
};

// The positions of a lap's own samples: start + index, or an explicit ascending list.
struct PositionColumn {
    double start = 0.0;
    std::uint64_t count = 0;
    std::vector<double> list;  // used when not empty
};

using PointsSnapshot = std::shared_ptr<const std::vector<SeriesPoint>>;
using ReadoutsSnapshot = std::shared_ptr<const std::vector<ReadoutValue>>;

class LapSeries {
  public:
    // Appends a chunk; false (and nothing changed) when positions and values differ in length
    // or a readout or statistic record names a sample outside the chunk.
    bool append_chunk(const SeriesChunk& chunk);
    // Cuts the series back to the samples before `sample_number`, then appends the chunk.
    // Nothing (series unchanged) when the number lies beyond `appended`, the chunk is refused, or
    // the statistics cannot be cut back consistently.
    std::optional<SplicedTail> splice_from(std::uint64_t sample_number, const SeriesChunk& chunk);

    // The drawn value at x, interpolated inside a segment and never across two.
    std::optional<double> value_at(double x) const;
    // The same value, its search begun at `hint` (the point the last search found, 0 at first)
    // and `hint` left at the point this one found: a cursor moving a little between frames finds
    // its point in a few steps instead of a search of the whole lap.
    std::optional<double> value_at(double x, std::uint64_t& hint) const;
    // The raw sample value at x by the lap's own position column.
    std::optional<double> raw_value_at(double x, const PositionColumn& column) const;
    // (min, max) of the finite y of the points with x_from <= x <= x_to.
    std::optional<std::pair<double, double>> y_range(double x_from, double x_to) const;
    // (smallest y > 0, max) of the same points, for logarithmic axes.
    std::optional<std::pair<double, double>> positive_y_range(double x_from, double x_to) const;
    // The summary of points [first_point, end_point); nothing without a finite y there.
    std::optional<BlockSummary> range_summary(std::uint64_t first_point,
                                              std::uint64_t end_point) const;
    std::optional<double> aggregate(Aggregation kind) const;

    PointsSnapshot points_snapshot() const;
    ReadoutsSnapshot readouts_snapshot() const;
    ReadoutsSnapshot statistic_samples_snapshot() const;
    // The readouts at every stride-th index and the last one, the stride the smallest power of
    // two that keeps the list within about `budget` entries (1 when the readouts fit). An entry
    // shows the last finite readout at or before it, but none when that one lies a stride or
    // more back with a gap between. A growing lap extends the list while the stride stays.
    ReadoutsSnapshot sampled_readouts(std::uint64_t budget) const;

    // Decimated screen polylines of the visible part (see decimation.hpp), in the buffers of
    // `scratch`, valid until its next use.
    std::span<const ScreenSegment> decimate_into(const AxisScale& x, const AxisScale& y,
                                                 std::uint64_t budget, bool even_only,
                                                 DecimationScratch& scratch) const;

    const std::vector<SeriesPoint>& points() const { return points_; }
    const std::vector<std::uint64_t>& point_samples() const { return point_samples_; }
    const std::vector<PointSegment>& segments() const { return segments_; }
    const std::vector<std::optional<double>>& raw_values() const { return raw_values_; }
    const std::vector<std::uint8_t>& gap_markers() const { return gap_markers_; }
    const std::vector<BlockSummary>& blocks() const { return blocks_; }
    const std::vector<ReadoutValue>& readouts() const { return readouts_; }
    // Ascending positions in readouts() of those with a finite value, and of those whose sample
    // carries a gap marker.
    const std::vector<std::uint64_t>& finite_readouts() const { return finite_readouts_; }
    const std::vector<std::uint64_t>& readout_gaps() const { return readout_gaps_; }
    std::uint64_t appended() const { return appended_; }
    bool leading_gap() const { return leading_gap_; }
    bool trailing_break() const { return trailing_break_; }
    // New with every change, and never the same for two series: drawing caches compare it.
    std::uint64_t change_count() const { return change_count_; }
    // The change count of the last change that did more than append: the first chunk or a
    // splice. While it stays, every point a drawing cache saw is still the series' own, in place.
    std::uint64_t rewritten_at() const { return rewritten_at_; }

  private:
    bool accepts(const SeriesChunk& chunk, std::uint64_t first_sample) const;
    void append_checked(const SeriesChunk& chunk);
    void add_point(double x, double y, std::uint64_t sample, bool starts_segment);
    void update_block(std::uint64_t point);
    void append_records(const SeriesChunk& chunk);
    void recompute_aggregates();
    void drop_query_caches();
    bool statistics_match(std::uint64_t removed_from) const;
    void truncate_to(std::uint64_t sample_number);
    std::uint64_t first_point_at_or_after(double x) const;
    std::uint64_t first_point_at_or_after(double x, std::uint64_t hint) const;
    std::optional<double> value_at_point(double x, std::uint64_t i) const;
    bool block_drawable(std::uint64_t i, std::uint64_t end, bool logarithmic) const;
    void choose_points(const DecimationKey& key, DecimationScratch& scratch) const;
    void visible_runs(double lo, double hi, bool logarithmic,
                      std::vector<std::pair<std::uint64_t, std::uint64_t>>& runs) const;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> points_between(double a, double b) const;

    std::optional<double> aggregates_[9];
    StreamingStatistics statistics_;
    std::vector<std::optional<double>> raw_values_;
    std::vector<std::uint8_t> gap_markers_;
    // The chunk's discontinuity flag of every sample: a cut must remember a break still pending.
    std::vector<std::uint8_t> discontinuities_;
    std::vector<SeriesPoint> points_;
    std::vector<std::uint64_t> point_samples_;
    std::vector<PointSegment> segments_;
    std::vector<ReadoutValue> readouts_;
    std::vector<std::uint64_t> readout_samples_;
    std::vector<std::uint64_t> finite_readouts_;
    std::vector<std::uint64_t> readout_gaps_;
    std::vector<ReadoutValue> statistic_samples_;
    std::vector<std::uint64_t> statistic_sample_numbers_;
    std::vector<BlockSummary> blocks_;
    BlockTree block_tree_;
    std::uint64_t appended_ = 0;
    bool leading_gap_ = false;
    bool trailing_break_ = false;
    std::uint64_t change_count_ = 0;
    std::uint64_t rewritten_at_ = 0;

    // Query caches, rebuilt on demand after a change.
    struct RangeCache {
        bool computed = false;
        std::optional<std::pair<double, double>> result;
        double x_from = 0.0;
        double x_to = 0.0;
    };
    mutable RangeCache y_range_cache_;
    mutable RangeCache positive_range_cache_;
    mutable PointsSnapshot points_snapshot_;
    mutable ReadoutsSnapshot readouts_snapshot_;
    mutable ReadoutsSnapshot statistics_snapshot_;
    // The last sampled readouts: entries for readouts below `progress` still hold after a change.
    struct SampledReadouts {
        static constexpr std::uint64_t complete = ~std::uint64_t{0};
        std::uint64_t stride = 0;
        std::uint64_t progress = complete;
        std::uint64_t count = 0;
        std::shared_ptr<std::vector<ReadoutValue>> list;
    };
    mutable SampledReadouts sampled_readouts_;
};

}  // namespace kelvanor::desk::traces
