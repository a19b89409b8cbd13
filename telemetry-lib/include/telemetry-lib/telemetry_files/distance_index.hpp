#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "telemetry-lib/telemetry_files/channel_values.hpp"

namespace kelvanor::telemetry {

// Finds samples by distance. The present values of a file's distance channel
// never decrease, so the index is the column itself, searched by bisection
// over its present samples: it maps each distinct distance to one sample that
// holds it. Of several samples with one distance, a file built whole keeps the
// last and a file that grows sample by sample keeps the first.
struct DistanceIndex {
    enum class Keep : std::uint8_t { Last, First };

    // Position of the distance channel in the file's channel list; nothing for
    // an empty index. Whoever changes the channel list rebuilds or clears it.
    std::optional<std::size_t> channel;
    Keep keep = Keep::Last;

    static DistanceIndex empty() { return {}; }
    static DistanceIndex over_channel(std::size_t position, Keep keep) { return {position, keep}; }

    friend bool operator==(const DistanceIndex&, const DistanceIndex&) = default;
};

// A distance key and the sample index it maps to.
struct IndexEntry {
    double key = 0.0;
    std::uint64_t index = 0;

    friend bool operator==(const IndexEntry&, const IndexEntry&) = default;
};

// Numeric order of index keys, with not-a-number above every number.
bool index_key_less(double a, double b);

// Queries on an index over a non-decreasing column (a distance column through
// its present samples, or the time column). Smallest key in [low, high] and
// its sample; largest key in [low, high] and its sample.
std::optional<IndexEntry> distance_index_first_in(const ChannelValues& column,
                                                  DistanceIndex::Keep keep, double low,
                                                  double high);
std::optional<IndexEntry> distance_index_last_in(const ChannelValues& column,
                                                 DistanceIndex::Keep keep, double low, double high);
// Smallest key at least d; largest key below d.
std::optional<IndexEntry> distance_index_at_or_above(const ChannelValues& column,
                                                     DistanceIndex::Keep keep, double d);
std::optional<IndexEntry> distance_index_below(const ChannelValues& column,
                                               DistanceIndex::Keep keep, double d);

// The time index: each distinct timestamp maps to the last sample holding it.
std::optional<IndexEntry> time_index_first_in(std::span<const double> timestamps, double low,
                                              double high);
std::optional<IndexEntry> time_index_last_in(std::span<const double> timestamps, double low,
                                             double high);
std::optional<IndexEntry> time_index_at_or_above(std::span<const double> timestamps, double t);

}  // namespace kelvanor::telemetry
