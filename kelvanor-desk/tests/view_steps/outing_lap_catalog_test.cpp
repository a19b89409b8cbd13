#include "kelvanor-desk-model/lap_data/outing_lap_catalog.hpp"

#include "kelvanor-desk-model/lap_data/selected_laps.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kelvanor::desk {
namespace {

using telemetry::LapKind;
using telemetry::LapType;

application::Uuid id(std::uint8_t b) {
    application::Uuid u;
    u.bytes[15] = b;
    return u;
}

CatalogLap lap(kui::EntityId key, LapType type, double start, double end) {
    return {.key = key, .type = type, .start_time = start, .end_time = end};
}

TEST(OutingLapCatalog, LabelsFollowTheLapType) {
    struct Case {
        LapType type;
        const char* label;
    };
    for (const Case& c :
         {Case{LapType::of(LapKind::InLap), "Partial lap"},
          Case{LapType::of(LapKind::OutLap), "Partial lap"}, Case{LapType::regular(7), "Lap 7"},
          Case{LapType::of(LapKind::DiscontinuousLap), "Discontinuous"},
          Case{LapType::of(LapKind::CurrentLap), "LIVE"},
          Case{LapType::of(LapKind::OptimalLap), "OPT"}})
        EXPECT_EQ(lap_catalog_label(c.type), c.label);
}

TEST(OutingLapCatalog, RowsAreSortedStablyByStartTimeAndCarryTheSelectionColour) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const CatalogOuting outing{
        .identity = id(1),
        .display_name = std::nullopt,
        .included = true,
        .laps = {lap(1, LapType::regular(2), 50, 90), lap(2, LapType::of(LapKind::OutLap), nan, 0),
                 lap(3, LapType::regular(1), 10, 50), lap(4, LapType::regular(3), 10, 40)}};
    const CatalogSelectedLap selected[] = {{.key = 4, .color_index = 1}};
    const auto catalog = outing_lap_catalog({&outing, 1}, selected);
    ASSERT_EQ(catalog.size(), 1U);
    const OutingLapCatalog& entry = catalog.at(id(1));
    EXPECT_EQ(entry.name, "Unnamed outing");
    ASSERT_EQ(entry.rows.size(), 4U);
    // Equal start times keep the lap list's order; the NaN start goes last.
    EXPECT_EQ(entry.rows[0].label, "Lap 1");
    EXPECT_EQ(entry.rows[1].label, "Lap 3");
    EXPECT_EQ(entry.rows[2].label, "Lap 2");
    EXPECT_EQ(entry.rows[3].label, "Partial lap");
    EXPECT_TRUE(entry.rows[1].selected);
    EXPECT_EQ(entry.rows[1].color, lap_color(1));
    EXPECT_FALSE(entry.rows[0].selected);
    EXPECT_EQ(entry.rows[1].start_time, 10);
    EXPECT_EQ(entry.rows[1].end_time, 40);
}

TEST(OutingLapCatalog, ALaterOutingWithTheSameIdentityReplacesTheEarlierOne) {
    const CatalogOuting outings[] = {
        {.identity = id(1), .display_name = "First", .included = true, .laps = {}},
        {.identity = id(1), .display_name = "Second", .included = true, .laps = {}}};
    const auto catalog = outing_lap_catalog(outings, {});
    ASSERT_EQ(catalog.size(), 1U);
    EXPECT_EQ(catalog.at(id(1)).name, "Second");
}

}  // namespace
}  // namespace kelvanor::desk
