/*
 * Checks two pure rules on lap data. The first takes an outing update with the old and the new lap
 * and reduces them to one LapChangeRange, run here as a table of cases. The second is equality of
 * planned selections, which covers the offsets of the entries as well as the reference.
 */
#include "kelvanor-desk-model/lap_data/lap_rules.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "kelvanor-desk-model/lap_data/planned_selection.hpp"
#include "support/lap_fixture.hpp"
#include "support/test_app.hpp"

namespace kelvanor::desk {
namespace {

using telemetry::LapKind;
using telemetry::LapType;

// A lap over samples [0, last] of a 400-sample file, of the given kind.
telemetry::LapPtr lap_to(double last, LapType kind) {
    // Copies the fixture's lap, so the bounds and kind set below belong to this lap alone.
    auto lap = std::make_shared<telemetry::Lap>(*testing::straight_lap(400));
    lap->start = 0;
    lap->end = last;
    lap->kind = kind;
    return lap;
}

TEST(LapRules, AReplacementRecordsTheRangeThatChanged) {
    const auto current = LapType::of(LapKind::CurrentLap);
    struct Case {
        std::string name;
        std::uint8_t reason;
        bool with_segments;
        std::vector<ChangedSegment> segments;
        telemetry::LapPtr old_lap, new_lap;
        LapChangeRange expected;
    };
    // The ends are exclusive and the counts are one more than the last sample: a lap ending at 150
    // gives before = 151, and one ending at 179 gives after = 180. In these rows kind is 3 where
    // the current lap turns regular, 0 where it grows over a listed range, 1 where both laps end
    // on the same sample, and 2 for reason 0 without segments, where the range covers the whole
    // new lap.
    const std::vector<Case> cases = {
        {"a growing live lap, one range",
         1,
         true,
         {SampleRange{120, 180}},
         lap_to(150, current),
         lap_to(179, current),
         {.start = 120, .end = 180, .before = 151, .after = 180, .kind = 0, .flag = 1}},
        {"the current lap turning regular",
         1,
         true,
         {SampleRange{120, 180}},
         lap_to(150, current),
         lap_to(179, LapType::regular(3)),
         {.start = 120, .end = 180, .before = 151, .after = 180, .kind = 3, .flag = 1}},
        {"a single position marks the change as one sample",
         1,
         true,
         {std::uint64_t{90}},
         lap_to(150, current),
         lap_to(150, current),
         {.start = 90, .end = 91, .before = 151, .after = 151, .kind = 1, .flag = 1}},
        {"reason 0 without segments",
         0,
         false,
         {},
         lap_to(99, current),
         lap_to(149, current),
         {.start = 0, .end = 150, .before = 100, .after = 150, .kind = 2, .flag = 0}},
        {"an empty segment list",
         2,
         true,
         {},
         lap_to(9, current),
         lap_to(9, current),
         {.start = 0, .end = 0, .before = 10, .after = 10, .kind = 1, .flag = 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OutingUpdate update;
        update.reason = c.reason;
        // Left unset unless the row asks for it, so that a missing list (the reason 0 row) and a
        // present but empty one (the last row) stay separate cases.
        if (c.with_segments)
            update.segments = c.segments;
        EXPECT_EQ(lap_change_for_replacement(update, *c.old_lap, *c.new_lap), c.expected);
    }
}

// A staged selection change whose plan compares equal prepares nothing.
TEST(LapRules, PlannedSelectionsCompareEntryByEntry) {
    const application::Uuid id = application::Uuid::random_v4();
    PlannedSelection a;
    a.entries.push_back({.source = std::nullopt, .id = id});
    PlannedSelection b = a;
    EXPECT_TRUE(PlannedSelection{} == PlannedSelection{});
    EXPECT_TRUE(a == b);
    b.entries[0].time_offset_seconds = -0.0;
    EXPECT_TRUE(a == b) << "0 equals -0";
    // Both sides get the same NaN, so the inequality comes from NaN not being equal to itself. Two
    // plans with such an offset count as a change even when one is a copy of the other.
    a.entries[0].distance_offset_meters = b.entries[0].distance_offset_meters =
        std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(a == b) << "a NaN offset is never equal";
    // A new pair is needed, since the NaN keeps a and b unequal. These two differ in nothing but
    // the reference.
    PlannedSelection c = PlannedSelection{.entries = {{.id = id}}};
    PlannedSelection d = c;
    d.reference = id;
    EXPECT_FALSE(c == d);
}

}  // namespace
}  // namespace kelvanor::desk
