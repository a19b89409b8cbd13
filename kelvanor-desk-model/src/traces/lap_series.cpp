// Growing and cutting back a lap series: chunk appends, splices from a sample number, and the
// block summaries, records and aggregates they keep up to date.
#include "kelvanor-desk-model/traces/lap_series.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

#include "kelvanor-desk-model/traces/flagged_positions.hpp"

namespace kelvanor::desk::traces {
namespace {

// Accepts sample numbers in [first, first + count) without forming that sum, which could overflow;
// the first test keeps the subtraction from wrapping. With first 100 and count 20, 119 passes and
// 120 does not. An empty list passes.
bool records_inside(const std::vector<KeyedSample>& records, std::uint64_t first,
                    std::uint64_t count) {
    return std::all_of(records.begin(), records.end(), [&](const KeyedSample& r) {
        return r.sample_number >= first && r.sample_number - first < count;
    });
}

std::uint8_t discontinuity_of(const SeriesChunk& chunk, std::size_t i) {
    // A chunk may list fewer discontinuities than samples; the samples past the end count as
    // having none.
    return i < chunk.discontinuities.size() ? chunk.discontinuities[i] : 0;
}

bool usable(const ReadoutValue& record) {
    return record.value && std::isfinite(record.x) && std::isfinite(*record.value);
}

// Needs ascending input. The count is also the index of the first entry not below the limit, so
// truncate_to() can use it directly as a new size.
template <class T>
std::size_t count_below(const std::vector<T>& sorted, std::uint64_t limit) {
    return static_cast<std::size_t>(std::lower_bound(sorted.begin(), sorted.end(), limit) -
                                    sorted.begin());
}

}  // namespace

// Tests the chunk before anything changes: as many values as positions, and each readout and
// statistic at a sample number the chunk covers.
bool LapSeries::accepts(const SeriesChunk& chunk, std::uint64_t first_sample) const {
    const std::uint64_t n = chunk.positions.size();
    return chunk.values.size() == n && records_inside(chunk.readouts, first_sample, n) &&
           records_inside(chunk.statistic_samples, first_sample, n);
}

bool LapSeries::append_chunk(const SeriesChunk& chunk) {
    if (!accepts(chunk, appended_))
        return false;
    append_checked(chunk);
    return true;
}

// Expects a chunk that accepts() has passed. Gap markers must be extended before append_records()
// reads them, and appended_ moves on only after it has served to number the new points.
void LapSeries::append_checked(const SeriesChunk& chunk) {
    const std::size_t n = chunk.positions.size();
    const std::uint64_t old_points = points_.size();
    const bool first_chunk = appended_ == 0;
    raw_values_.insert(raw_values_.end(), chunk.values.begin(), chunk.values.end());
    if (appended_ == 0) {
        // A whole lap arrives at once; live laps grow geometrically instead.
        gap_markers_.reserve(n);
        discontinuities_.reserve(n);
        points_.reserve(n);
        point_samples_.reserve(n);
        readouts_.reserve(chunk.readouts.size());
        readout_samples_.reserve(chunk.readouts.size());
        finite_readouts_.reserve(chunk.readouts.size());
    }
    // A break left open by the previous chunk carries over, so the segment split falls on the
    // first point taken from this one.
    bool pending = trailing_break_;
    double last_x =
        points_.empty() ? -std::numeric_limits<double>::infinity() : points_.back().first;
    for (std::size_t i = 0; i < n; ++i) {
        const auto& position = chunk.positions[i];
        const auto& value = chunk.values[i];
        // A sample without a position is not a gap: it makes no point and, unless flagged as a
        // discontinuity, no break.
        gap_markers_.push_back(position && !value ? 1 : 0);
        discontinuities_.push_back(discontinuity_of(chunk, i));
        pending = pending || discontinuities_.back() != 0;
        if (!position)
            continue;
        if (!value) {
            if (points_.empty())
                leading_gap_ = true;
            pending = true;
            continue;
        }
        // Written as a negation so that a NaN position is passed over too. The binary searches and
        // the division by x1 - x0 in value_at_point() rely on strictly rising x. A pending break
        // waits for the next point taken.
        if (!(*position > last_x))
            continue;
        add_point(*position, *value, appended_ + i, pending);
        pending = false;
        last_x = *position;
    }
    trailing_break_ = pending;
    // The first new point may fall in a partly filled block, so the tree is rebuilt from that
    // block on. If a block held 4 points, 6 old points would mean block 1.
    if (points_.size() > old_points)
        block_tree_.rebuild_from(blocks_, old_points / kPointsPerBlock);
    append_records(chunk);
    appended_ += n;
    recompute_aggregates();
    drop_query_caches();
    // Comes after drop_query_caches(), which gives this change its number.
    if (first_chunk)
        rewritten_at_ = change_count_;
}

void LapSeries::add_point(double x, double y, std::uint64_t sample, bool starts_segment) {
    const std::uint64_t index = points_.size();
    points_.emplace_back(x, y);
    point_samples_.push_back(sample);
    // Segments are half-open index ranges with no break inside. Points 0 to 2, a gap and then
    // point 3 give {0, 3} and {3, 4}. A break before the very first point opens no extra segment.
    if (segments_.empty())
        segments_.push_back({0, 0});
    else if (starts_segment && segments_.back().end > segments_.back().start)
        segments_.push_back({index, index});
    segments_.back().end = index + 1;
    update_block(index);
}

void LapSeries::update_block(std::uint64_t point) {
    const std::uint64_t start = point - point % kPointsPerBlock;
    // Only the last block can be partly filled, so a point either extends it or begins a new one
    // at a multiple of kPointsPerBlock.
    if (!blocks_.empty() && blocks_.back().start == start) {
        blocks_.back().end = point + 1;
        blocks_.back().add(points_[point].second);
        return;
    }
    blocks_.push_back(summarise_points(points_, start, point + 1));
}

void LapSeries::append_records(const SeriesChunk& chunk) {
    const std::uint64_t old_readouts = readouts_.size();
    // Limits what sampled_readouts() may keep of its cached list to entries from before the new
    // readouts.
    sampled_readouts_.progress = std::min(sampled_readouts_.progress, old_readouts);
    for (const KeyedSample& r : chunk.readouts) {
        // The size is read before the push below, so it is the index of this very readout.
        if (r.value && std::isfinite(*r.value))
            finite_readouts_.push_back(readouts_.size());
        readouts_.push_back({r.x, r.value});
        readout_samples_.push_back(r.sample_number);
    }
    if (!chunk.readouts.empty()) {
        const auto gaps = collect_flagged_positions(
            std::span(readout_samples_).subspan(old_readouts), gap_markers_, 0, old_readouts);
        readout_gaps_.insert(readout_gaps_.end(), gaps.begin(), gaps.end());
    }
    // List, sample numbers and accumulator are fed in step, unusable records included, because
    // statistics_match() and splice_from() count back on the accumulator by number of records.
    for (const KeyedSample& s : chunk.statistic_samples) {
        statistic_samples_.push_back({s.x, s.value});
        statistic_sample_numbers_.push_back(s.sample_number);
        statistics_.push(s.x, s.value);
    }
}

void LapSeries::recompute_aggregates() {
    // Slot k holds the aggregate of the kind numbered k, which is how aggregate() finds it; a kind
    // numbered 9 or above would not be filled here.
    for (std::uint8_t k = 0; k < 9; ++k)
        aggregates_[k] = statistics_.aggregate(static_cast<Aggregation>(k));
}

// Every change of every series gets a number of its own, so that caches keyed by a series'
// address and change count never take a new series at the address of an old one for it.
namespace {
std::uint64_t next_change_number() {
    static std::atomic<std::uint64_t> last{0};
    // The atomic add gives series changed on different threads distinct numbers, and relaxed order
    // is enough as no other data is published through it. The first number is 1.
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}
}  // namespace

// Snapshots already handed out live on with their holders; the series only lets go of its own
// reference, so the next request copies the new state. The sampled readouts are left alone, as
// they track their own progress.
void LapSeries::drop_query_caches() {
    change_count_ = next_change_number();
    points_snapshot_.reset();
    readouts_snapshot_.reset();
    statistics_snapshot_.reset();
    y_range_cache_ = {};
    positive_range_cache_ = {};
}

std::optional<double> LapSeries::aggregate(Aggregation kind) const {
    return aggregates_[static_cast<std::uint8_t>(kind)];
}

// The kept statistic samples from the new counter on must be exactly the usable removed
// records, one for one; anything else means the records and the accumulator disagree.
bool LapSeries::statistics_match(std::uint64_t removed_from) const {
    const std::uint64_t removed = statistic_samples_.size() - removed_from;
    // Keeps the subtraction below from wrapping.
    if (statistics_.counter() < removed)
        return false;
    const std::uint64_t new_counter = statistics_.counter() - removed;
    const auto& kept = statistics_.samples();
    auto it =
        std::lower_bound(kept.begin(), kept.end(), new_counter,
                         [](const StatisticSample& s, std::uint64_t c) { return s.counter < c; });
    for (std::uint64_t k = removed_from; k < statistic_samples_.size(); ++k) {
        const ReadoutValue& record = statistic_samples_[k];
        if (!usable(record))
            continue;
        // Counters advance over unusable records too. With 10 records, counter 10 and removed_from
        // 7, an unusable record 8 means the kept samples from 7 on must be exactly those with
        // counters 7 and 9.
        if (it == kept.end() || it->counter != new_counter + (k - removed_from) ||
            it->x != record.x || it->y != *record.value)
            return false;
        ++it;
    }
    return it == kept.end();
}

std::optional<SplicedTail> LapSeries::splice_from(std::uint64_t sample_number,
                                                  const SeriesChunk& chunk) {
    // A start at appended_ removes nothing, while one beyond it would leave a hole. This test and
    // statistics_match() both come before the first change, so a refused splice leaves the series
    // as it was.
    if (sample_number > appended_ || !accepts(chunk, sample_number))
        return std::nullopt;
    const std::size_t f = count_below(point_samples_, sample_number);
    const std::size_t h = count_below(statistic_sample_numbers_, sample_number);
    if (!statistics_match(h))
        return std::nullopt;
    SplicedTail tail;
    tail.removed_points.assign(points_.begin() + static_cast<std::ptrdiff_t>(f), points_.end());
    tail.removed_statistics.assign(statistic_samples_.begin() + static_cast<std::ptrdiff_t>(h),
                                   statistic_samples_.end());
    // Reckoned from the length of the statistics list, so it has to run before truncate_to()
    // shortens it. The removed entries are copied earlier for the same reason.
    statistics_.cut_back_to(statistics_.counter() - (statistic_samples_.size() - h));
    truncate_to(sample_number);
    if (h > 0 && usable(statistic_samples_[h - 1]))
        tail.last_kept_statistic =
            SeriesPoint{statistic_samples_[h - 1].x, *statistic_samples_[h - 1].value};
    append_checked(chunk);
    rewritten_at_ = change_count_;
    // What was kept has smaller sample numbers, so the new points begin again at f and the new
    // statistics at h.
    tail.appended_points.assign(points_.begin() + static_cast<std::ptrdiff_t>(f), points_.end());
    tail.appended_statistics.assign(statistic_samples_.begin() + static_cast<std::ptrdiff_t>(h),
                                    statistic_samples_.end());
    return tail;
}

// Cuts the lists back to the samples below c. The statistics accumulator is not touched here;
// splice_from() cuts it back itself.
void LapSeries::truncate_to(std::uint64_t c) {
    const std::size_t f = count_below(point_samples_, c);
    const std::size_t g = count_below(readout_samples_, c);
    const std::size_t h = count_below(statistic_sample_numbers_, c);
    points_.resize(f);
    point_samples_.resize(f);
    readouts_.resize(g);
    readout_samples_.resize(g);
    // This list and the next hold readout indices, not sample numbers, so they are cut at g
    // instead of c.
    finite_readouts_.resize(count_below(finite_readouts_, g));
    readout_gaps_.resize(count_below(readout_gaps_, g));
    sampled_readouts_.progress = std::min<std::uint64_t>(sampled_readouts_.progress, g);
    statistic_samples_.resize(h);
    statistic_sample_numbers_.resize(h);
    // Segments {0, 4} and {4, 9} cut at f = 6 become {0, 4} and {4, 6}; at f = 4 only {0, 4} is
    // left, so no empty segment remains.
    while (!segments_.empty() && segments_.back().start >= f)
        segments_.pop_back();
    if (!segments_.empty())
        segments_.back().end = std::min<std::uint64_t>(segments_.back().end, f);
    blocks_.resize((f + kPointsPerBlock - 1) / kPointsPerBlock);
    // A block cut in the middle is summarised again from its points, as its old summary still
    // covers the removed ones. A remainder means f is above 0, so there is a last block.
    if (f % kPointsPerBlock != 0)
        blocks_.back() = summarise_points(points_, blocks_.back().start, f);
    block_tree_.rebuild_from(blocks_, f / kPointsPerBlock);
    appended_ = c;
    raw_values_.resize(c);
    gap_markers_.resize(c);
    discontinuities_.resize(c);
    auto any_from = [](const std::vector<std::uint8_t>& flags, std::uint64_t from) {
        return std::any_of(flags.begin() + static_cast<std::ptrdiff_t>(from), flags.end(),
                           [](std::uint8_t flag) { return flag != 0; });
    };
    // A break pending after the last kept point comes from a gap or a discontinuity after it.
    const std::uint64_t after_last = points_.empty() ? 0 : point_samples_.back() + 1;
    // While a first point is kept, the gap before it cannot have changed. With none left, the
    // markers, already cut to c, decide.
    if (points_.empty())
        leading_gap_ = any_from(gap_markers_, 0);
    trailing_break_ = any_from(gap_markers_, after_last) || any_from(discontinuities_, after_last);
}

}  // namespace kelvanor::desk::traces
