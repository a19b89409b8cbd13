/*
 * Assigns marker positions to buckets and turns filled buckets into groups whose entries are
 * sorted and free of repeats.
 */
#include "kelvanor-desk/events/event_marker_groups.hpp"

#include <algorithm>
#include <cmath>
#include <compare>
#include <functional>
#include <limits>

namespace kelvanor::desk {
namespace {

bool entry_before(const MarkerEntry& a, const MarkerEntry& b) {
    const auto time = std::strong_order(a.event->timestamp, b.event->timestamp);
    if (time != 0)
        return time < 0;
    // std::less gives unrelated pointers a consistent order, which a bare comparison does not
    // promise.
    if (a.source != b.source)
        return std::less<const void*>()(a.source, b.source);
    return a.event->id < b.event->id;
}

bool same_event(const MarkerEntry& a, const MarkerEntry& b) {
    return a.source == b.source && a.event->id == b.event->id;
}

}  // namespace

std::int32_t marker_bucket_index(double position, double width) {
    const double bucket = std::floor(position / width);
    // NaN gets bucket 0, and other values are clamped before the cast, since converting an
    // out-of-range double is undefined.
    if (std::isnan(bucket))
        return 0;
    constexpr double lowest = std::numeric_limits<std::int32_t>::min();
    constexpr double highest = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(std::clamp(bucket, lowest, highest));
}

std::vector<MarkerGroup> order_marker_groups(std::map<MarkerBucketKey, MarkerEntries> buckets) {
    std::vector<MarkerGroup> groups;
    groups.reserve(buckets.size());
    for (auto& [key, entries] : buckets) {
        if (!entries)
            entries = std::make_shared<std::vector<MarkerEntry>>();
        else if (entries.use_count() > 1)
            entries = std::make_shared<std::vector<MarkerEntry>>(*entries);
        std::stable_sort(entries->begin(), entries->end(), entry_before);
        // std::unique folds neighbours only, so the sort has to come first.
        entries->erase(std::unique(entries->begin(), entries->end(), same_event), entries->end());
        groups.push_back({key, std::move(entries)});
    }
    return groups;
}

}  // namespace kelvanor::desk
