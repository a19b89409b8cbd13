/*
 * Checks how catalog laps turn into display rows: the label comes from the lap type, the times
 * pass through unchanged, and the selection mark and colour come from looking up the lap's key
 * among the selected laps.
 */
#include "kelvanor-desk-model/lap_data/outing_lap_catalog.hpp"

#include "kelvanor-desk-model/lap_data/selected_laps.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

using telemetry::LapKind;
using telemetry::LapType;

OutingCatalogLap lap(kui::EntityId key, LapType type, double start, double end) {
    return {.key = key, .type = type, .start_time = start, .end_time = end};
}

TEST(OutingLapCatalog, LabelsFollowTheLapType) {
    struct Case {
        LapType type;
        const char* label;
    };
    // In-laps and out-laps share one label, and of these types only the regular lap shows its
    // number.
    for (const Case& c :
         {Case{LapType::of(LapKind::InLap), "Partial lap"},
          Case{LapType::of(LapKind::OutLap), "Partial lap"}, Case{LapType::regular(7), "Lap 7"},
          Case{LapType::of(LapKind::DiscontinuousLap), "Discontinuous"},
          Case{LapType::of(LapKind::CurrentLap), "LIVE"},
          Case{LapType::of(LapKind::OptimalLap), "OPT"}})
        EXPECT_EQ(lap_catalog_label(c.type), c.label);
}

TEST(OutingLapCatalog, ARowCarriesItsTimesAndTheSelectionColour) {
    const CatalogSelectedLap selected[] = {{.key = 4, .color_index = 1}};
    // Key 4 is selected with colour index 1, so the row takes lap_color(1).
    const LapCatalogRow chosen = lap_catalog_row(lap(4, LapType::regular(3), 10, 40), selected);
    EXPECT_EQ(chosen.label, "Lap 3");
    EXPECT_EQ(chosen.start_time, 10);
    EXPECT_EQ(chosen.end_time, 40);
    EXPECT_TRUE(chosen.selected);
    EXPECT_EQ(chosen.color, lap_color(1));
    // Key 1 equals the selected colour index but not the selected key, so the row must stay
    // unselected.
    EXPECT_FALSE(lap_catalog_row(lap(1, LapType::regular(2), 50, 90), selected).selected);
}

}  // namespace
}  // namespace kelvanor::desk
