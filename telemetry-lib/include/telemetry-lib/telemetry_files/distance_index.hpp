#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "telemetry-lib/telemetry_files/channel_values.hpp"

namespace kelvanor::telemetry {

// A distance key and the sample index it maps to.
struct IndexEntry {
    double key = 0.0;
    std::uint64_t index = 0;

    friend bool operator==(const IndexEntry&, const IndexEntry&) = default;
};

// Finds samples by distance: maps each distinct distance to one sample that
// holds it. Of several samples with one distance, a file built whole keeps the
// last and a file that grows sample by sample keeps the first. The present
// values of a distance channel never decrease, so the index is usually the
// column itself, searched by bisection over its present samples. A channel the
// user chose, or an akln recording's, may hold a not-a-number, which passes
// every order check whichever way its neighbours go; the index of such a
// column carries its present samples sorted by key instead.
struct DistanceIndex {
    enum class Keep : std::uint8_t { Last, First };

    // Position of the distance channel in the file's channel list; nothing for
    // an empty index. Whoever changes the channel list or that column rebuilds
    // or clears it.
    std::optional<std::size_t> channel;
    Keep keep = Keep::Last;
    // Every present sample of a column holding a not-a-number, ordered by
    // index_key_less and, for equal keys, by sample; absent for ordered columns.
    std::shared_ptr<const std::vector<IndexEntry>> sorted;

    static DistanceIndex empty() { return {}; }
    static DistanceIndex over_channel(std::size_t position, Keep keep) {
        return {position, keep, nullptr};
    }
    // An index over a whole column that no longer grows and whose present
    // values may hold a not-a-number.
    static DistanceIndex over_complete_column(std::size_t position, const ChannelValues& column,
                                              Keep keep);
};

// Numeric order of index keys, with not-a-number above every number.
bool index_key_less(double a, double b);

// Queries on the distance index of a file, over its distance column. Smallest
// key in [low, high] and its sample; largest key in [low, high] and its sample.
std::optional<IndexEntry> distance_index_first_in(const DistanceIndex& index,
                                                  const ChannelValues& column, double low,
                                                  double high);
std::optional<IndexEntry> distance_index_last_in(const DistanceIndex& index,
                                                 const ChannelValues& column, double low,
                                                 double high);
// Smallest key at least d; largest key below d.
std::optional<IndexEntry> distance_index_at_or_above(const DistanceIndex& index,
                                                     const ChannelValues& column, double d);
std::optional<IndexEntry> distance_index_below(const DistanceIndex& index,
                                               const ChannelValues& column, double d);

// The time index: each distinct timestamp maps to the last sample holding it.
std::optional<IndexEntry> time_index_first_in(std::span<const double> timestamps, double low,
                                              double high);
std::optional<IndexEntry> time_index_last_in(std::span<const double> timestamps, double low,
                                             double high);
std::optional<IndexEntry> time_index_at_or_above(std::span<const double> timestamps, double t);

}  // namespace kelvanor::telemetry
