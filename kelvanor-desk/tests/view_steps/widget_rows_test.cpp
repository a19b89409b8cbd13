#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk/events/event_marker_groups.hpp"
#include "kelvanor-desk/lap_details/sector_comparison.hpp"
#include "kelvanor-desk/widgets/stint_lap_rows.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cmath>
#include <limits>

namespace kelvanor::desk {
namespace {

using telemetry::LapAxis;
using telemetry::LapKind;
using telemetry::LapType;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST(StintLapRows, LabelsStatesAndSelection) {
    EXPECT_EQ(stint_lap_label(LapType::regular(7)), "7");
    EXPECT_EQ(stint_lap_label(LapType::of(LapKind::InLap)), "\u2013");
    EXPECT_EQ(stint_lap_label(LapType::of(LapKind::OutLap)), "\u2013");
    EXPECT_EQ(stint_lap_label(LapType::of(LapKind::CurrentLap)), std::nullopt);
    EXPECT_EQ(stint_lap_label(LapType::of(LapKind::OptimalLap)), std::nullopt);
    EXPECT_EQ(stint_lap_label(std::nullopt), std::nullopt);
    EXPECT_EQ(stint_lap_state(LapType::regular(7)), (StintLapState{true, 7, true}));
    EXPECT_EQ(stint_lap_state(LapType::of(LapKind::OptimalLap)), (StintLapState{false, 0, true}));
    EXPECT_EQ(stint_lap_state(std::nullopt), StintLapState{});

    const std::vector<StintLap> stints[] = {
        {{.key = 1, .type = LapType::regular(1), .lap_color = {}},
         {.key = 2, .type = std::nullopt, .lap_color = {}}}};
    const StintSelectedLap selected[] = {
        {.key = 1, .color_index = 2, .time_offset_seconds = 1.5, .distance_offset_meters = 20}};
    const auto rows = stint_lap_rows(stints, selected, LapAxis::Time);
    ASSERT_EQ(rows[0].size(), 2U);
    EXPECT_TRUE(rows[0][0].shown);
    EXPECT_EQ(rows[0][0].axis_offset, 1.5);
    EXPECT_EQ(rows[0][0].entry_color, lap_color(2));
    EXPECT_FALSE(rows[0][1].shown);
    EXPECT_EQ(rows[0][1].axis_offset, 0.0);
    EXPECT_EQ(stint_lap_rows(stints, selected, LapAxis::TrackDistance)[0][0].axis_offset, 0.0);
}

TEST(SectorComparison, OnlySectorsBothLapsHaveWithAPositiveReferenceCompare) {
    const std::optional<double> lap[] = {30.0, -1.0, 30.0, 30.0};
    const std::optional<double> reference[] = {29.0, 29.0, 0.0, -2.0, 30.0};
    const auto items = sector_comparison(lap, reference, 5);
    ASSERT_EQ(items.size(), 5U);
    EXPECT_TRUE(items[0].valid);
    EXPECT_EQ(items[0].reference_seconds, 29.0);
    EXPECT_TRUE(items[1].valid);  // a negative lap duration against a positive reference
    EXPECT_FALSE(items[2].valid);
    EXPECT_FALSE(items[3].valid);
    EXPECT_FALSE(items[4].valid);  // the lap lacks the last sector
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
    EXPECT_EQ(marker_bucket_index(-0.5, 10.0), -1);
    EXPECT_EQ(marker_bucket_index(nan, 10.0), 0);
    EXPECT_EQ(marker_bucket_index(1e300, 1.0), std::numeric_limits<std::int32_t>::max());

    const int sources[2] = {};
    const void* first = &sources[0];
    const void* second = &sources[1];
    const auto a = event("a", 5.0);
    const auto b = event("b", 5.0);
    const auto c = event("c", 1.0);
    auto shared = std::make_shared<std::vector<MarkerEntry>>(std::vector<MarkerEntry>{
        {b, first, 0}, {a, second, 0}, {a, first, 0}, {c, first, 0}, {a, first, 1}});
    const MarkerEntries other_holder = shared;
    std::map<MarkerBucketKey, MarkerEntries> buckets{{{first, 3}, shared}};
    shared.reset();
    const auto groups = order_marker_groups(std::move(buckets));
    ASSERT_EQ(groups.size(), 1U);
    const auto& entries = *groups[0].entries;
    ASSERT_EQ(entries.size(), 4U);
    EXPECT_EQ(entries[0].event, c);
    // Equal timestamps order by source, then identity; the repeat of a from the first source
    // is dropped, a from the second source stays.
    const auto order = [&](const MarkerEntry& e) { return std::pair(e.source, e.event->id); };
    using Entry = std::pair<const void*, std::string>;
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
