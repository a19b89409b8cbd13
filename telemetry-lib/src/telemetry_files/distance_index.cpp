#include "telemetry-lib/telemetry_files/distance_index.hpp"

#include <algorithm>
#include <cmath>

namespace kelvanor::telemetry {
namespace {

// Bisection over the present samples of a non-decreasing column: rank of the
// first present value that is not below `value` (or above it, when `strict`).
std::uint64_t first_rank_where(const ChannelValues& column, double value, bool strict) {
    const PresentSamples& present = column.present();
    std::uint64_t low = 0;
    std::uint64_t high = present.count();
    while (low < high) {
        const std::uint64_t mid = low + (high - low) / 2;
        const double key = column.float_at(present.select(mid));
        const bool before = strict ? !index_key_less(value, key) : index_key_less(key, value);
        if (before) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    return low;
}

// The sample an index keeps for the key held at rank r.
std::uint64_t kept_sample(const ChannelValues& column, DistanceIndex::Keep keep, std::uint64_t r) {
    const PresentSamples& present = column.present();
    const double key = column.float_at(present.select(r));
    if (keep == DistanceIndex::Keep::First) {
        return present.select(first_rank_where(column, key, false));
    }
    return present.select(first_rank_where(column, key, true) - 1);
}

IndexEntry entry_at_rank(const ChannelValues& column, DistanceIndex::Keep keep, std::uint64_t r) {
    return {column.float_at(column.present().select(r)), kept_sample(column, keep, r)};
}

bool is_usable(const ChannelValues& column) {
    return column.is_float() && !column.present().empty();
}

}  // namespace

bool index_key_less(double a, double b) {
    if (std::isnan(a)) {
        return false;
    }
    if (std::isnan(b)) {
        return true;
    }
    return a < b;
}

std::optional<IndexEntry> distance_index_at_or_above(const ChannelValues& column,
                                                     DistanceIndex::Keep keep, double d) {
    if (!is_usable(column)) {
        return std::nullopt;
    }
    const std::uint64_t r = first_rank_where(column, d, false);
    if (r >= column.present().count()) {
        return std::nullopt;
    }
    return entry_at_rank(column, keep, r);
}

std::optional<IndexEntry> distance_index_below(const ChannelValues& column,
                                               DistanceIndex::Keep keep, double d) {
    if (!is_usable(column)) {
        return std::nullopt;
    }
    const std::uint64_t r = first_rank_where(column, d, false);
    if (r == 0) {
        return std::nullopt;
    }
    return entry_at_rank(column, keep, r - 1);
}

std::optional<IndexEntry> distance_index_first_in(const ChannelValues& column,
                                                  DistanceIndex::Keep keep, double low,
                                                  double high) {
    auto entry = distance_index_at_or_above(column, keep, low);
    if (!entry || index_key_less(high, entry->key)) {
        return std::nullopt;
    }
    return entry;
}

std::optional<IndexEntry> distance_index_last_in(const ChannelValues& column,
                                                 DistanceIndex::Keep keep, double low,
                                                 double high) {
    if (!is_usable(column)) {
        return std::nullopt;
    }
    const std::uint64_t r = first_rank_where(column, high, true);
    if (r == 0) {
        return std::nullopt;
    }
    const IndexEntry entry = entry_at_rank(column, keep, r - 1);
    if (index_key_less(entry.key, low)) {
        return std::nullopt;
    }
    return entry;
}

namespace {

// First position whose time is not below t (or above it, when strict).
std::size_t first_time_where(std::span<const double> timestamps, double t, bool strict) {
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
