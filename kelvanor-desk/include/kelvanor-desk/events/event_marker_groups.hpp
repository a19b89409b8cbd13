#pragma once
// The grouping of a plot's event markers: events that fall into one marker bucket (per group,
// the marker's pixel position divided by the bucket width) are shown as one marker whose list is
// ordered by start time, then source, then event identity, with repeats of one event from one
// source dropped.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "telemetry-lib/telemetry_files/telemetry_event.hpp"

namespace kelvanor::desk {

struct MarkerBucketKey {
    const void* group = nullptr;  // compared by identity
    std::int32_t bucket = 0;
    friend auto operator<=>(const MarkerBucketKey&, const MarkerBucketKey&) = default;
};

// floor(position / width), 0 for NaN, saturated to the 32-bit range.
std::int32_t marker_bucket_index(double position, double width);

struct MarkerEntry {
    telemetry::EventHandle event;
    const void* source = nullptr;  // compared by identity
    std::uint8_t flag = 0;
};
using MarkerEntries = std::shared_ptr<std::vector<MarkerEntry>>;

struct MarkerGroup {
    MarkerBucketKey key;
    MarkerEntries entries;
};

// A list still shared elsewhere is copied before it is sorted; the other holder keeps its order.
std::vector<MarkerGroup> order_marker_groups(std::map<MarkerBucketKey, MarkerEntries> buckets);

}  // namespace kelvanor::desk
