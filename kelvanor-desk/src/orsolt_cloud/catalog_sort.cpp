/*
 * Decides which of two cloud catalog items goes first for a chosen sort key and direction. The key
 * selects a text, a length, a timestamp or a number to compare, and the three-way result is turned
 * into a yes or no at the end. Equal items give false in both directions, as a sort predicate
 * requires. The kind of item on show matters as well, since items of another kind lack its
 * metrics.
 */
#include "kelvanor-desk/orsolt_cloud/catalog_sort.hpp"

#include <cmath>
#include <compare>
#include <string_view>

#include "telemetry-lib/cloud/offline_filter.hpp"

namespace kelvanor::desk {
namespace {

using Order = std::strong_ordering;

// Compares by byte value, so capitals come before small letters: "Beta" precedes "alpha".
Order bytes(std::string_view a, std::string_view b) {
    return a.compare(b) <=> 0;
}

// Both texts lower-cased (every letter, not only ASCII), an absent text counting as empty.
Order ignoring_case(std::string_view a, std::string_view b) {
    return bytes(telemetry::lowercase_text(a), telemetry::lowercase_text(b));
}

Order ignoring_case_optional(const std::optional<std::string>& a,
                             const std::optional<std::string>& b) {
    return ignoring_case(a ? std::string_view(*a) : std::string_view(),
                         b ? std::string_view(*b) : std::string_view());
}

Order by_value(double a, double b) {
    // Total order: NaNs after every number, as the IEEE total order puts positive NaNs.
    const bool a_nan = std::isnan(a);
    const bool b_nan = std::isnan(b);
    // At least one is NaN here, so equal flags mean that both are.
    if (a_nan || b_nan)
        return a_nan == b_nan ? Order::equal : (a_nan ? Order::greater : Order::less);
    if (a < b)
        return Order::less;
    if (b < a)
        return Order::greater;
    return Order::equal;
}

// Less goes first ascending, greater goes first descending.
bool goes_first(Order e, bool descending) {
    return descending ? e == Order::greater : e == Order::less;
}

// The sort key that stands for a kind's own timestamp; empty for a kind that has none.
std::string_view kind_timestamp_key(CloudItemKind kind) {
    switch (kind) {
        case CloudItemKind::TrackDefinition:
            return "updatedAt";
        case CloudItemKind::Lap:
            return "recordedAt";
        case CloudItemKind::Outing:
            return "startTimestamp";
        case CloudItemKind::Other:
            break;
    }
    return {};
}

// An absent number counts as less than any present one, so it goes first ascending and last
// descending.
Order by_optional(const std::optional<double>& a, const std::optional<double>& b) {
    if (!a || !b)
        return !a && !b ? Order::equal : (!a ? Order::less : Order::greater);
    return by_value(*a, *b);
}

// Lengths count only while track definitions are shown; for another kind both are absent and the
// reference text alone decides.
bool by_length(const CloudCatalogItem& a, const CloudCatalogItem& b, CloudItemKind shown,
               bool descending) {
    auto length_of = [shown](const CloudCatalogItem& item) -> std::optional<double> {
        if (shown != CloudItemKind::TrackDefinition || item.kind != CloudItemKind::TrackDefinition)
            return std::nullopt;
        return item.length;
    };
    const auto la = length_of(a);
    const auto lb = length_of(b);
    if (la.has_value() != lb.has_value())
        return la.has_value();  // a length goes before none, in both directions
    if (la) {
        const Order e = by_value(*la, *lb);
        if (e != Order::equal)
            return goes_first(e, descending);
    }
    // Ties ignore the direction: two tracks of equal length stay in ascending reference order even
    // when descending.
    return bytes(a.reference_text, b.reference_text) == Order::less;
}

}  // namespace

// A key that does not belong to the item's kind gives no value, as "lapTime" does for an outing.
std::optional<double> cloud_resource_metric(const CloudCatalogItem& item, std::string_view key) {
    switch (item.kind) {
        case CloudItemKind::TrackDefinition:
            if (key == "sectorCount")
                return item.sector_count;
            break;
        case CloudItemKind::Lap:
            if (key == "lapTime")
                return item.lap_time;
            break;
        case CloudItemKind::Outing:
            if (key == "duration")
                return item.duration;
            if (key == "lapCount")
                return item.lap_count;
            if (key == "fastestLap")
                return item.fastest_lap;
            if (key == "totalDistance")
                return item.total_distance;
            break;
        case CloudItemKind::Other:
            break;
    }
    return std::nullopt;
}

// Names compare by bytes, with case, whereas tracks ignore it.
bool compare_collection_items(const CloudCatalogItem& a, const CloudCatalogItem& b,
                              CloudItemKind shown, const CloudSortKey& sort) {
    const std::string_view key = sort.key;
    if (key == "name")
        return goes_first(bytes(a.name, b.name), sort.descending);
    if (key == "track")
        return goes_first(ignoring_case_optional(a.track, b.track), sort.descending);
    if (key == "length")
        return by_length(a, b, shown, sort.descending);
    // The emptiness test keeps an empty sort key from matching a kind without a timestamp key.
    if (!kind_timestamp_key(shown).empty() && key == kind_timestamp_key(shown)) {
        auto stamp = [shown](const CloudCatalogItem& item) -> std::string_view {
            // An item of another kind falls back to its general timestamp. Stamps compare as text,
            // so they follow time only if their format sorts that way.
            return item.kind == shown ? item.kind_timestamp : item.timestamp;
        };
        return goes_first(bytes(stamp(a), stamp(b)), sort.descending);
    }
    // Any key not handled above ends here; if neither item has a number for it, they count as
    // equal.
    auto number = [shown, key](const CloudCatalogItem& item) -> std::optional<double> {
        return item.kind == shown ? cloud_resource_metric(item, key) : std::nullopt;
    };
    return goes_first(by_optional(number(a), number(b)), sort.descending);
}

}  // namespace kelvanor::desk
