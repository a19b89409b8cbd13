/*
 * Checks the labels of stint laps and the grouping of event markers. Markers fall into buckets by
 * position; each bucket's entries are then sorted by time, source and event id, and repeats are
 * dropped. Entry lists are shared between holders, so ordering must leave a list alone while
 * another holder has it.
 */
#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk/events/event_marker_groups.hpp"
#include "kelvanor-desk/widgets/stint/stint_lap_rows.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cmath>
#include <limits>

namespace kelvanor::desk {
namespace {

using telemetry::LapKind;
using telemetry::LapType;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST(StintLapRows, LabelsByLapKind) {
    EXPECT_EQ(stint_lap_label(LapType::regular(7)), "7");
    EXPECT_EQ(stint_lap_label(LapType::of(LapKind::InLap)), "\u2013");
    EXPECT_EQ(stint_lap_label(LapType::of(LapKind::OutLap)), "\u2013");
    // In and out laps get a dash, but the current lap, the optimal lap and a missing type give no
    // label at all.
    EXPECT_EQ(stint_lap_label(LapType::of(LapKind::CurrentLap)), std::nullopt);
    EXPECT_EQ(stint_lap_label(LapType::of(LapKind::OptimalLap)), std::nullopt);
    EXPECT_EQ(stint_lap_label(std::nullopt), std::nullopt);
}

telemetry::EventHandle event(std::string id, double timestamp) {
    return std::make_shared<telemetry::TelemetryEvent>(
        telemetry::TelemetryEvent{.id = std::move(id),
                                  .timestamp = timestamp,
                                  .end_timestamp = {},
                                  .event_type = "type",
                                  .text = {},
                                  .value = {}});
}

TEST(EventMarkerGroups, BucketsSortAndDropRepeatsOfOneEventFromOneSource) {
    EXPECT_EQ(marker_bucket_index(25.0, 10.0), 2);
    // The index is rounded down, not towards zero: -0.5 / 10 gives -1, so markers just left of
    // zero do not share bucket 0.
    EXPECT_EQ(marker_bucket_index(-0.5, 10.0), -1);
    EXPECT_EQ(marker_bucket_index(nan, 10.0), 0);
    // The quotient is far above what a 32-bit index can hold and is held at its largest value;
    // converting it directly would be undefined behaviour.
    EXPECT_EQ(marker_bucket_index(1e300, 1.0), std::numeric_limits<std::int32_t>::max());

    // Only the addresses matter: two elements of one array are sure to give two distinct sources.
    const int sources[2] = {};
    const void* first = &sources[0];
    const void* second = &sources[1];
    const auto a = event("a", 5.0);
    const auto b = event("b", 5.0);
    const auto c = event("c", 1.0);
    // Event a appears three times, twice from the first source. Those two differ in their last
    // field, 0 and 1, yet count as one.
    auto shared = std::make_shared<std::vector<MarkerEntry>>(std::vector<MarkerEntry>{
        {b, first, 0}, {a, second, 0}, {a, first, 0}, {c, first, 0}, {a, first, 1}});
    // This second holder is what makes the later checks meaningful: sorting the shared vector in
    // place would change what it sees.
    const MarkerEntries other_holder = shared;
    std::map<MarkerBucketKey, MarkerEntries> buckets{{{first, 3}, shared}};
    // From here the map and other_holder are the two owners left.
    shared.reset();
    const auto groups = order_marker_groups(std::move(buckets));
    ASSERT_EQ(groups.size(), 1U);
    const auto& entries = *groups[0].entries;
    // Of five entries one repeat is dropped. Event c comes first because its time, 1.0, is below
    // the 5.0 of the others.
    ASSERT_EQ(entries.size(), 4U);
    EXPECT_EQ(entries[0].event, c);
    // Equal timestamps order by source, then identity; the repeat of a from the first source
    // is dropped, a from the second source stays.
    const auto order = [&](const MarkerEntry& e) { return std::pair(e.source, e.event->id); };
    using Entry = std::pair<const void*, std::string>;
    // Sources are ordered by address, so both outcomes of the comparison are written out;
    // std::less gives a total order even for unrelated pointers.
    const std::vector<Entry> expected =
        std::less<const void*>()(first, second)
            ? std::vector<Entry>{{first, "a"}, {first, "b"}, {second, "a"}}
            : std::vector<Entry>{{second, "a"}, {first, "a"}, {first, "b"}};
    EXPECT_EQ((std::vector<Entry>{order(entries[1]), order(entries[2]), order(entries[3])}),
              expected);
    EXPECT_EQ(other_holder->front().event, b);  // the other holder keeps its order
    EXPECT_EQ(other_holder->size(), 5U);
}

}  // namespace
}  // namespace kelvanor::desk
