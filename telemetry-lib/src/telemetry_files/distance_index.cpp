/*
 * Looks up samples by distance or by time with bisection, returning the key found and the sample
 * that stands for it. Distance lookups go through RankedKeys, which reads either the column's
 * present samples directly or a sorted copy that is made when the column contains NaN. Time
 * lookups bisect the timestamps themselves and need no stored index. Both rely on index_key_less,
 * which gives NaN a fixed place after the numbers, and both need their keys ascending in that
 * order. Where several samples share a key, the bisection finds the run and a second search picks
 * its representative.
 */
#include "telemetry-lib/telemetry_files/distance_index.hpp"

#include <algorithm>
#include <cmath>

namespace kelvanor::telemetry {
namespace {

// The present keys of a distance index in key order, by rank: the column's
// own present samples, or the sorted entries of a column that needs them.
class RankedKeys {
  public:
    // Keeps a reference to the column and a plain pointer into the index, so both must outlive
    // this object; the lookups below use it as a local.
    RankedKeys(const DistanceIndex& index, const ChannelValues& column)
        : column_(column), sorted_(index.sorted.get()) {}

    // Counts present samples, not rows, so ranks run from 0 to count() - 1.
    std::uint64_t count() const {
        return sorted_ != nullptr ? sorted_->size() : column_.present().count();
    }
    double key(std::uint64_t r) const {
        return sorted_ != nullptr ? (*sorted_)[r].key : column_.float_at(sample(r));
    }
    std::uint64_t sample(std::uint64_t r) const {
        // Turns a rank into a row: with values present at rows 2, 5 and 9, rank 1 is row 5.
        return sorted_ != nullptr ? (*sorted_)[r].index : column_.present().select(r);
    }

  private:
    const ChannelValues& column_;
    // Null when the column is already in key order and can be bisected in place.
    const std::vector<IndexEntry>* sorted_;
};

// Bisection over the ranked keys: rank of the first key that is not below
// `value` (or above it, when `strict`).
std::uint64_t first_rank_where(const RankedKeys& keys, double value, bool strict) {
    // For keys 10, 20, 20, 30 and value 20 the result is 1, or 3 when strict. If no key qualifies
    // the result is count(), which callers must check before using it as a rank.
    std::uint64_t low = 0;
    std::uint64_t high = keys.count();
    while (low < high) {
        const std::uint64_t mid = low + (high - low) / 2;
        const double key = keys.key(mid);
        const bool before = strict ? !index_key_less(value, key) : index_key_less(key, value);
        if (before) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    return low;
}

// The sample an index keeps for the key held at rank r: equal keys lie in
// sample order, so the first or the last of their run.
std::uint64_t kept_sample(const RankedKeys& keys, DistanceIndex::Keep keep, std::uint64_t r) {
    // For keys 10, 20, 20, 30 and r = 1, First reads rank 1 and Last reads rank 3 - 1 = 2. The
    // subtraction can't go below zero, because the key at r is itself not above the searched
    // value.
    const double key = keys.key(r);
    if (keep == DistanceIndex::Keep::First) {
        return keys.sample(first_rank_where(keys, key, false));
    }
    return keys.sample(first_rank_where(keys, key, true) - 1);
}

IndexEntry entry_at_rank(const RankedKeys& keys, DistanceIndex::Keep keep, std::uint64_t r) {
    return {keys.key(r), kept_sample(keys, keep, r)};
}

// Guards the lookups: without it an integer or text column would be read as floating-point.
bool is_usable(const ChannelValues& column) {
    return column.is_float() && !column.present().empty();
}

// Absent slots are ignored, since whatever they hold is not part of the index.
bool holds_nan(const ChannelValues& column) {
    const std::span<const double> values = column.dense_floats();
    for (const std::uint64_t i : column.present().indices()) {
        if (std::isnan(values[i])) {
            return true;
        }
    }
    return false;
}

// A stable sort keeps the samples of one key in sample order.
std::vector<IndexEntry> sorted_entries(const ChannelValues& column) {
    std::vector<IndexEntry> entries;
    entries.reserve(column.present().count());
    for (const std::uint64_t i : column.present().indices()) {
        entries.push_back({column.float_at(i), i});
    }
    std::stable_sort(entries.begin(), entries.end(), [](const IndexEntry& a, const IndexEntry& b) {
        return index_key_less(a.key, b.key);
    });
    return entries;
}

}  // namespace

// Expects a column whose numbers ascend, as assign checks. Without NaN no copy is made and lookups
// read the column itself. A NaN between numbers would mislead the bisection, so in that case the
// entries are sorted, with NaN last.
DistanceIndex DistanceIndex::over_complete_column(std::size_t position, const ChannelValues& column,
                                                  Keep keep) {
    DistanceIndex index = over_channel(position, keep);
    if (column.is_float() && holds_nan(column)) {
        index.sorted = std::make_shared<const std::vector<IndexEntry>>(sorted_entries(column));
    }
    return index;
}

// Plain < is no valid ordering once NaN occurs. Here NaN ranks after each number and equal to
// another NaN, which gives both the sort and the bisections a consistent order.
bool index_key_less(double a, double b) {
    if (std::isnan(a)) {
        return false;
    }
    if (std::isnan(b)) {
        return true;
    }
    return a < b;
}

// Since NaN ranks last, a d above the largest number finds a NaN entry if the column has one, and
// nothing otherwise.
std::optional<IndexEntry> distance_index_at_or_above(const DistanceIndex& index,
                                                     const ChannelValues& column, double d) {
    if (!is_usable(column)) {
        return std::nullopt;
    }
    const RankedKeys keys(index, column);
    const std::uint64_t r = first_rank_where(keys, d, false);
    if (r >= keys.count()) {
        return std::nullopt;
    }
    return entry_at_rank(keys, index.keep, r);
}

// The rank before the first key not below d is the largest key strictly below it. With keys 10,
// 20, 20, 30 and d = 20 the search stops at rank 1, so the answer has key 10.
std::optional<IndexEntry> distance_index_below(const DistanceIndex& index,
                                               const ChannelValues& column, double d) {
    if (!is_usable(column)) {
        return std::nullopt;
    }
    const RankedKeys keys(index, column);
    const std::uint64_t r = first_rank_where(keys, d, false);
    if (r == 0) {
        return std::nullopt;
    }
    return entry_at_rank(keys, index.keep, r - 1);
}

std::optional<IndexEntry> distance_index_first_in(const DistanceIndex& index,
                                                  const ChannelValues& column, double low,
                                                  double high) {
    auto entry = distance_index_at_or_above(index, column, low);
    // The entry found is the smallest key from low upwards, so if it lies past high the range is
    // empty. A NaN key is past any real high and is rejected here too.
    if (!entry || index_key_less(high, entry->key)) {
        return std::nullopt;
    }
    return entry;
}

std::optional<IndexEntry> distance_index_last_in(const DistanceIndex& index,
                                                 const ChannelValues& column, double low,
                                                 double high) {
    if (!is_usable(column)) {
        return std::nullopt;
    }
    const RankedKeys keys(index, column);
    // Being strict makes high inclusive. For keys 10, 20, 20, 30 and high = 25 the search gives 3,
    // so rank 2 with key 20 is the candidate; a low of 22 then rejects it.
    const std::uint64_t r = first_rank_where(keys, high, true);
    if (r == 0) {
        return std::nullopt;
    }
    const IndexEntry entry = entry_at_rank(keys, index.keep, r - 1);
    if (index_key_less(entry.key, low)) {
        return std::nullopt;
    }
    return entry;
}

namespace {

// First position whose time is not below t (or above it, when strict).
std::size_t first_time_where(std::span<const double> timestamps, double t, bool strict) {
    // The timestamps must already ascend. upper_bound and lower_bound pass their arguments in
    // opposite order, which works because both sides are plain doubles.
    if (strict) {
        return static_cast<std::size_t>(
            std::upper_bound(timestamps.begin(), timestamps.end(), t, index_key_less) -
            timestamps.begin());
    }
    return static_cast<std::size_t>(
        std::lower_bound(timestamps.begin(), timestamps.end(), t, index_key_less) -
        timestamps.begin());
}

IndexEntry time_entry(std::span<const double> timestamps, std::size_t position) {
    // Of several samples with one time, the index keeps the last.
    const double key = timestamps[position];
    // With times 0, 1, 1, 2 and position 1 the strict search gives 3, so sample 2 is returned for
    // key 1. The position must be valid; the callers check for that first.
    const std::size_t last = first_time_where(timestamps, key, true) - 1;
    return {key, last};
}

}  // namespace

std::optional<IndexEntry> time_index_at_or_above(std::span<const double> timestamps, double t) {
    const std::size_t position = first_time_where(timestamps, t, false);
    if (position >= timestamps.size()) {
        return std::nullopt;
    }
    return time_entry(timestamps, position);
}

// Both bounds are inclusive, and low greater than high yields nothing.
std::optional<IndexEntry> time_index_first_in(std::span<const double> timestamps, double low,
                                              double high) {
    auto entry = time_index_at_or_above(timestamps, low);
    if (!entry || index_key_less(high, entry->key)) {
        return std::nullopt;
    }
    return entry;
}

std::optional<IndexEntry> time_index_last_in(std::span<const double> timestamps, double low,
                                             double high) {
    // Position 0 means even the first time lies after high, or there are no samples, and stepping
    // back would leave the span.
    const std::size_t position = first_time_where(timestamps, high, true);
    if (position == 0) {
        return std::nullopt;
    }
    const IndexEntry entry = time_entry(timestamps, position - 1);
    if (index_key_less(entry.key, low)) {
        return std::nullopt;
    }
    return entry;
}

}  // namespace kelvanor::telemetry
