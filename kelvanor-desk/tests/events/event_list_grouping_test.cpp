/*
 * Checks the two steps that turn an outing's laps and a list of events into the rows of a grouped
 * list. outing_lap_spans names, colours and sorts the laps; group_event_rows then cuts the events
 * into runs by outing and by lap, given the set of collapsed groups. The tests compare the
 * resulting headers through Shown, a flat copy of each group row, and check that display row
 * numbers lead back to the right group.
 */
#include "kelvanor-desk/events/event_list_grouping.hpp"

#include <gtest/gtest.h>

#include <utility>

namespace kelvanor::desk {
namespace {

std::shared_ptr<const std::string> text(std::string value) {
    return std::make_shared<const std::string>(std::move(value));
}

// What a group row shows: its key's part (-1 for an outing header), label, listed events
// [start, end) and count.
struct Shown {
    long part;
    std::string label;
    std::size_t start;
    std::size_t end;
    std::size_t count;
    friend bool operator==(const Shown&, const Shown&) = default;
};

// Lets a failed comparison print the rows' fields in readable form.
std::ostream& operator<<(std::ostream& out, const Shown& row) {
    return out << "{" << row.part << ", " << row.label << ", " << row.start << ", " << row.end
               << ", " << row.count << "}";
}

std::vector<Shown> shown(const EventGrouping& grouping) {
    std::vector<Shown> out;
    // The label is copied out of its shared string, so rows compare by text and not by pointer.
    for (const auto& row : grouping.rows)
        out.push_back({row.key.part ? static_cast<long>(*row.key.part) : -1L, *row.label, row.start,
                       row.end, row.count});
    return out;
}

// An outing's laps as the events list groups them: named by their kind, coloured only while
// selected, in start order, under the outing's name as it stands or, without one, "Unnamed
// outing".
TEST(OutingLapSpans, LapsAreNamedByKindColouredWhenSelectedAndInStartOrder) {
    using telemetry::LapKind;
    using telemetry::LapType;
    // Given out of start order on purpose: keys 7, 5, 6 start at 30, 0 and 10, so the result must
    // run 5, 6, 7 and the selected lap, first here, comes out last.
    const std::vector<OutingCatalogLap> laps = {
        {.key = 7, .type = LapType::regular(2), .start_time = 30, .end_time = 40},
        {.key = 5, .type = LapType::of(LapKind::OutLap), .start_time = 0, .end_time = 10},
        {.key = 6, .type = LapType::regular(1), .start_time = 10, .end_time = 30},
    };
    const std::vector<CatalogSelectedLap> selected = {{.key = 7, .color_index = 2}};
    const OutingLaps outing = outing_lap_spans("Morning", laps, selected);
    EXPECT_EQ(*outing.label, "Morning");
    ASSERT_EQ(outing.laps.size(), 3U);
    const std::vector<std::string> labels = {*outing.laps[0].label, *outing.laps[1].label,
                                             *outing.laps[2].label};
    EXPECT_EQ(labels, (std::vector<std::string>{"Partial lap", "Lap 1", "Lap 2"}));
    EXPECT_DOUBLE_EQ(outing.laps[0].start, 0.0);
    EXPECT_DOUBLE_EQ(outing.laps[2].end, 40.0);
    EXPECT_FALSE(outing.laps[0].color);
    EXPECT_FALSE(outing.laps[1].color);
    ASSERT_TRUE(outing.laps[2].color);
    // The expected colour comes from lap_catalog_row, so this holds the list and the catalog to
    // the same colour without fixing which one it is.
    EXPECT_EQ(*outing.laps[2].color, lap_catalog_row(laps[0], selected).color);
    // Only a missing or empty name gets the fallback; a name of two spaces is kept untrimmed.
    const std::pair<std::optional<std::string>, std::string> names[] = {
        {std::nullopt, "Unnamed outing"},
        {"", "Unnamed outing"},
        {"  ", "  "},
    };
    for (const auto& [name, shown] : names)
        EXPECT_EQ(*outing_lap_spans(name, laps, selected).label, shown) << '"' << shown << '"';
}

// Outing 1 with laps [10, 20] and [30, 40], the second without events, and outing 2 unknown to
// the map.
const std::vector<ListedEvent> events = {
    {1, 5}, {1, 10}, {1, 15}, {1, 20}, {1, 25}, {1, 45}, {2, 1}, {2, 2},
};

OutingLapMap laps_of_outing_one() {
    return {{1,
             {.laps = {{.label = text("Lap 1"), .start = 10, .end = 20, .color = std::nullopt},
                       {.label = text("Lap 2"), .start = 30, .end = 40, .color = std::nullopt}},
              .label = text("Morning")}}};
}

TEST(EventListGrouping, EventsFallIntoLapsAndTheStretchesAroundThem) {
    const EventGrouping grouping = group_event_rows(events, laps_of_outing_one(), {});
    // Parts number the stretches of an outing in time order: 0 before Lap 1, 1 Lap 1, 2 between
    // the laps, 3 Lap 2, 4 after it. Lap 2 has no events, so part 3 gets no row, yet the last
    // stretch keeps its number 4. Both ends of a lap belong to it: the events at 10 and 20 fall in
    // Lap 1, giving [1, 4). Outing 2 has no laps to cut by, so its events form a single part 0.
    const std::vector<Shown> expected = {
        {-1, "Morning", 0, 0, 6},     {0, "Outside laps", 0, 1, 1}, {1, "Lap 1", 1, 4, 3},
        {2, "Outside laps", 4, 5, 1}, {4, "Outside laps", 5, 6, 1}, {-1, "Outing", 6, 6, 2},
        {0, "Outside laps", 6, 8, 2},
    };
    EXPECT_EQ(shown(grouping), expected);
    // Seven headers and eight events make 15 display rows.
    EXPECT_EQ(grouping.row_count, 7U + events.size());
    EXPECT_EQ(grouping.rows[2].lap_start, 10.0);
    EXPECT_FALSE(grouping.rows[3].lap_start);
    // Display rows count headers and events together: 0 is the outing, 1 and 2 the first stretch,
    // 3 Lap 1's header, 4 to 6 its events, 7 and 8 the stretch between the laps, and 9 the header
    // of part 4.
    EXPECT_EQ(group_of_display_row(grouping, 0).key.part, std::nullopt);
    EXPECT_EQ(group_of_display_row(grouping, 3).key.part, 1U);  // an event of lap 1
    EXPECT_EQ(group_of_display_row(grouping, 6).key.part, 1U);
    EXPECT_EQ(group_of_display_row(grouping, 7).key.part, 2U);
    EXPECT_EQ(group_of_display_row(grouping, 9).key.part, 4U);
}

TEST(EventListGrouping, CollapsedGroupsKeepOnlyTheirHeaders) {
    const EventGrouping lap = group_event_rows(events, laps_of_outing_one(), {{1, 1}});
    EXPECT_TRUE(lap.rows[2].collapsed);
    // A collapsed group has an empty event range but still reports its full count, so the header
    // can go on showing 3 while 15 - 3 = 12 rows remain.
    EXPECT_EQ(lap.rows[2].end, lap.rows[2].start);
    EXPECT_EQ(lap.rows[2].count, 3U);
    EXPECT_EQ(lap.row_count, 7U + events.size() - 3);

    // A key without a part collapses the whole outing: the headers of its laps and stretches go as
    // well, leaving three headers and outing 2's two events.
    const EventGrouping outing =
        group_event_rows(events, laps_of_outing_one(), {{1, std::nullopt}});
    const std::vector<Shown> expected = {
        {-1, "Morning", 0, 0, 6}, {-1, "Outing", 6, 6, 2}, {0, "Outside laps", 6, 8, 2}};
    EXPECT_EQ(shown(outing), expected);
    EXPECT_EQ(outing.row_count, 5U);
}

TEST(EventListGrouping, CountsAreWrittenForOneAndMany) {
    EXPECT_EQ(event_count_text(1), "1 event");
    EXPECT_EQ(event_count_text(2), "2 events");
    EXPECT_EQ(event_count_text(0), "0 events");
}

}  // namespace
}  // namespace kelvanor::desk
