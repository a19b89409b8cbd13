/*
 * Turns a flat list of events into display rows: a header per outing and, under it, groups for the
 * laps and for the stretches outside them. The input must be sorted by outing and, within an
 * outing, by time, because the group borders are found by binary search. The result holds group
 * rows with index ranges into the event list instead of copies of the events. Views number the
 * display rows from 0 and find the group behind a row with group_of_display_row.
 */
#include "kelvanor-desk/events/event_list_grouping.hpp"

#include <algorithm>
#include <compare>

#include "telemetry-lib/telemetry_files/internal_failure.hpp"

namespace kelvanor::desk {
namespace {

const std::shared_ptr<const std::string>& outing_label() {
    static const auto label = std::make_shared<const std::string>("Outing");
    return label;
}

const std::shared_ptr<const std::string>& outside_laps_label() {
    static const auto label = std::make_shared<const std::string>("Outside laps");
    return label;
}

// The events from `start` up to but not including `end`. `count` is kept apart because an outing
// header reports its events while listing none itself.
struct GroupSpan {
    EventGroupKey key{};
    std::shared_ptr<const std::string> label{};
    std::optional<kui::Hsla> color{};
    std::size_t start = 0;
    std::size_t end = 0;
    std::size_t count = 0;
    std::optional<double> lap_start{};
};

// Appends groups in display order and keeps the running row number. It refers to the caller's
// collapsed set, which has to outlive it.
class GroupBuilder {
  public:
    explicit GroupBuilder(const std::set<EventGroupKey>& collapsed) : collapsed_(collapsed) {}

    // A collapsed group lists no events; an open one takes a row per event under its header.
    bool push(GroupSpan span) {
        const bool collapsed = collapsed_.contains(span.key);
        const std::size_t end = collapsed ? span.start : span.end;
        grouping_.rows.push_back({.lap_start = span.lap_start,
                                  .key = span.key,
                                  .label = std::move(span.label),
                                  .first_row = grouping_.row_count,
                                  .start = span.start,
                                  .end = end,
                                  .count = span.count,
                                  .color = span.color,
                                  .collapsed = collapsed});
        // A group takes one row for its header plus one per listed event. An open group of events
        // 3 to 7 that starts at row 5 moves the count to 10; collapsed, it moves it to 6 while
        // still reporting 4 events.
        grouping_.row_count += 1 + (end - span.start);
        return collapsed;
    }
    EventGrouping finish() { return std::move(grouping_); }

  private:
    const std::set<EventGroupKey>& collapsed_;
    EventGrouping grouping_;
};

// Searches from `from`, which must be a valid index. The event there belongs to the outing itself,
// so the result is at least one further on, and this keeps the loop in group_event_rows advancing.
std::size_t first_after_outing(std::span<const ListedEvent> events, std::size_t from) {
    const std::uint64_t outing = events[from].outing;
    auto found = std::upper_bound(
        events.begin() + static_cast<std::ptrdiff_t>(from), events.end(), outing,
        [](std::uint64_t value, const ListedEvent& event) { return value < event.outing; });
    return static_cast<std::size_t>(found - events.begin());
}

std::size_t first_not_before(std::span<const ListedEvent> events, std::size_t from, std::size_t to,
                             double time) {
    auto found =
        std::partition_point(events.begin() + static_cast<std::ptrdiff_t>(from),
                             events.begin() + static_cast<std::ptrdiff_t>(to),
                             [time](const ListedEvent& event) { return event.time < time; });
    return static_cast<std::size_t>(found - events.begin());
}

std::size_t first_after(std::span<const ListedEvent> events, std::size_t from, std::size_t to,
                        double time) {
    auto found =
        std::partition_point(events.begin() + static_cast<std::ptrdiff_t>(from),
                             events.begin() + static_cast<std::ptrdiff_t>(to),
                             [time](const ListedEvent& event) { return event.time <= time; });
    return static_cast<std::size_t>(found - events.begin());
}

// Walks the laps in order of start time and moves `position` past what has been grouped. Laps take
// the odd part numbers and the stretches around them the even ones: with two laps, 1 and 3 are the
// laps and 0, 2 and 4 the stretches before, between and after. Empty groups are left out but keep
// their number, so a collapsed key still means the same group when events come or go.
void group_outing_laps(std::span<const ListedEvent> events, std::uint64_t outing,
                       const OutingLaps& laps, std::size_t position, std::size_t run_end,
                       GroupBuilder& builder) {
    auto outside = [&](std::uint64_t part, std::size_t from, std::size_t to) {
        builder.push({.key = {outing, part},
                      .label = outside_laps_label(),
                      .start = from,
                      .end = to,
                      .count = to - from});
    };
    for (std::size_t k = 0; k < laps.laps.size(); ++k) {
        const LapSpan& span = laps.laps[k];
        const std::size_t first = first_not_before(events, position, run_end, span.start);
        if (first > position)
            outside(2 * k, position, first);
        // The end of a lap is inclusive and the next search starts from here, so an event on a
        // shared border goes to the earlier lap. With laps of 0 to 90 and 90 to 180, an event at
        // 90 is listed in the first.
        const std::size_t last = first_after(events, first, run_end, span.end);
        if (last > first)
            builder.push({.key = {outing, 2 * k + 1},
                          .label = span.label,
                          .color = span.color,
                          .start = first,
                          .end = last,
                          .count = last - first,
                          .lap_start = span.start});
        position = last;
    }
    if (position < run_end)
        outside(2 * laps.laps.size(), position, run_end);
}

}  // namespace

// Prepares an outing's laps for grouping, with a colour for the selected ones and none for the
// rest.
OutingLaps outing_lap_spans(std::optional<std::string> name, std::span<const OutingCatalogLap> laps,
                            std::span<const CatalogSelectedLap> selected) {
    // A name is shown as it stands, blanks and all; only an outing without one is unnamed.
    const bool named = name && !name->empty();
    OutingLaps outing{.laps = {},
                      .label = std::make_shared<const std::string>(
                          named ? std::move(*name) : std::string("Unnamed outing"))};
    outing.laps.reserve(laps.size());
    for (const OutingCatalogLap& lap : laps) {
        LapCatalogRow row = lap_catalog_row(lap, selected);
        outing.laps.push_back({.label = std::make_shared<const std::string>(std::move(row.label)),
                               .start = row.start_time,
                               .end = row.end_time,
                               .color = row.selected ? std::optional(row.color) : std::nullopt});
    }
    // group_outing_laps relies on this order. strong_order ranks NaN starts as well, where a plain
    // less-than would break the sort's requirements; laps with equal starts keep their catalog
    // order.
    std::stable_sort(
        outing.laps.begin(), outing.laps.end(),
        [](const LapSpan& a, const LapSpan& b) { return std::strong_order(a.start, b.start) < 0; });
    return outing;
}

EventGrouping group_event_rows(std::span<const ListedEvent> events, const OutingLapMap& outings,
                               const std::set<EventGroupKey>& collapsed) {
    GroupBuilder builder(collapsed);
    std::size_t position = 0;
    while (position < events.size()) {
        const std::uint64_t outing = events[position].outing;
        const std::size_t run_end = first_after_outing(events, position);
        const auto found = outings.find(outing);
        const bool mapped = found != outings.end();
        // The outing header has equal start and end, so it takes one row whether open or
        // collapsed. Its key has no part number, which sets it apart from the groups below it.
        const bool header_collapsed = builder.push(
            {.key = {outing, std::nullopt},
             .label = mapped && found->second.label ? found->second.label : outing_label(),
             .start = position,
             .end = position,
             .count = run_end - position});
        // A collapsed outing adds no groups at all, while the collapsed state of its laps stays in
        // the caller's set for when it is opened again.
        if (!header_collapsed) {
            if (mapped)
                group_outing_laps(events, outing, found->second, position, run_end, builder);
            else
                builder.push({.key = {outing, 0},
                              .label = outside_laps_label(),
                              .start = position,
                              .end = run_end,
                              .count = run_end - position});
        }
        position = run_end;
    }
    return builder.finish();
}

const EventGroupRow& group_of_display_row(const EventGrouping& grouping, std::size_t index) {
    // Finds the last group that starts at or before the row: with groups starting at rows 0, 1 and
    // 6, row 4 belongs to the one at 1. The first group starts at row 0, so the failure below
    // means that there are no groups. A row past the end yields the last group.
    auto found = std::upper_bound(
        grouping.rows.begin(), grouping.rows.end(), index,
        [](std::size_t value, const EventGroupRow& row) { return value < row.first_row; });
    if (found == grouping.rows.begin())
        telemetry::fail_invariant("an events list row before its first group");
    return *(found - 1);
}

std::string event_count_text(std::size_t count) {
    return count == 1 ? "1 event" : std::to_string(count) + " events";
}

}  // namespace kelvanor::desk
