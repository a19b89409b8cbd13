// The files panel's lap rows: a row made for a lap is kept while the lap's source reports the
// revision it was made at, and made again once the source moved on or went; each sector's
// label pairs the sector's name (or its number) with the lap's value there.

#include <gtest/gtest.h>

#include <limits>

#include "files_panel/panel_fixture.hpp"
#include "kelvanor-desk/lap_table/lap_table.hpp"
#include "kelvanor-desk/lap_table/sector_labels.hpp"
#include "laps/circuit_fixture.hpp"

namespace kelvanor::desk {
namespace {

using telemetry::testing::CircuitSpec;
using telemetry::testing::OutingBuilder;

telemetry::FileHandle lap_outing() {
    OutingBuilder builder(CircuitSpec{}, 10.0);
    builder.drive(60.0, 60.0);
    return builder.build();
}

TEST(LapTableRows, ARowIsKeptWhileItsSourcesRevisionHoldsAndMadeAgainAfter) {
    testing::PanelWindow w;
    const auto outing = w.add(lap_outing(), "circuit");
    const kui::Entity<RevisionedLap> lap = w.app.read(outing).laps.at(0);
    const LapTableEntry entry{.lap = lap.downgrade(), .outing = outing.downgrade()};
    const LapTableRow row = build_lap_table_row(w.app, entry, 3);
    ASSERT_TRUE(row.source);
    EXPECT_TRUE(lap_table_row_current(w.app, row, 3)) << "listed again, unchanged";
    EXPECT_FALSE(lap_table_row_current(w.app, row, 2)) << "the track's sectors changed";

    // The same data handed over again still raises the source's revision.
    replace_lap(w.app, lap, *w.app.read(lap).lap,
                LapChangeRange{.start = 0, .end = 1, .before = 1, .after = 1, .kind = 1});
    EXPECT_FALSE(lap_table_row_current(w.app, row, 3)) << "the revision moved on";
    const LapTableRow again = build_lap_table_row(w.app, entry, 3);
    EXPECT_TRUE(lap_table_row_current(w.app, again, 3));

    // A lap whose entity is gone has no revision: its row is never kept.
    LapTableRow released = again;
    released.entry.lap = kui::WeakEntity<RevisionedLap>{};
    EXPECT_FALSE(lap_table_row_current(w.app, released, 3));
    const LapTableRow gone = build_lap_table_row(w.app, released.entry, 3);
    EXPECT_FALSE(gone.source);
    EXPECT_FALSE(lap_table_row_current(w.app, gone, 3));
}

TEST(SectorLabels, ANameOrTheNumberAlongTheTrackWithTheLapsValueOrInfinity) {
    const auto sector = [](std::optional<std::string> name) {
        return telemetry::Sector{.name = std::move(name), .start_point = {}};
    };
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        std::vector<telemetry::Sector> sectors;
        std::size_t first;
        std::vector<std::optional<double>> values;
        std::vector<SectorLabel> expected;
    };
    const std::vector<Case> cases{
        {"unnamed from the first",
         {sector(std::nullopt), sector(std::nullopt)},
         0,
         {21.5, std::nullopt},
         {{"S1", 21.5}, {"S2", inf}}},
        {"named, and past the lap's values",
         {sector("Parabolica"), sector(std::nullopt)},
         0,
         {30.0},
         {{"Parabolica", 30.0}, {"S2", inf}}},
        {"from a later sector of the track",
         {sector(std::nullopt)},
         2,
         {1.0, 2.0, 3.0},
         {{"S3", 3.0}}},
        {"no values at all", {sector(std::nullopt)}, 0, {}, {{"S1", inf}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sector_labels(c.sectors, c.first, c.values), c.expected) << c.name;
}

}  // namespace
}  // namespace kelvanor::desk
