/*
 * Builds a table from each distinct value to the position of its first occurrence in a series,
 * then answers look-ups by binary search. Building and searching must share the ordering of
 * index_key_less, because lower_bound is valid only on entries sorted by the order it searches
 * with.
 */
#include "telemetry-lib/telemetry_files/first_index_by_value.hpp"

#include <algorithm>

#include "telemetry-lib/telemetry_files/distance_index.hpp"

namespace kelvanor::telemetry {
namespace {

using Entry = std::pair<double, std::size_t>;

bool entry_less(const Entry& a, const Entry& b) {
    return index_key_less(a.first, b.first);
}

// Derived from the ordering itself, so that equality cannot disagree with the sort.
bool same_key(double a, double b) {
    return !index_key_less(a, b) && !index_key_less(b, a);
}

}  // namespace

FirstIndexMap first_index_by_value(std::span<const double> values) {
    FirstIndexMap map;
    std::vector<Entry>& entries = map.entries_;
    entries.reserve(values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        entries.emplace_back(values[i], i);
    // A stable sort keeps equal values in series order, so the first of each run is its first
    // occurrence.
    std::stable_sort(entries.begin(), entries.end(), entry_less);
    // For {5, 3, 5} the sorted pairs are (3,1), (5,0), (5,2). unique drops (5,2), so find(5) gives
    // 0.
    const auto last =
        std::unique(entries.begin(), entries.end(),
                    [](const Entry& a, const Entry& b) { return same_key(a.first, b.first); });
    entries.erase(last, entries.end());
    entries.shrink_to_fit();
    return map;
}

std::optional<std::size_t> FirstIndexMap::find(double value) const {
    const auto at = std::lower_bound(entries_.begin(), entries_.end(), Entry{value, 0}, entry_less);
    if (at == entries_.end() || !same_key(at->first, value))
        return std::nullopt;
    return at->second;
}

}  // namespace kelvanor::telemetry
