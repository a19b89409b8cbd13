// A sector mark zooms the views to its sector: along the track between the sector's boundaries,
// on the time axis over the reference lap's pass of that sector.

#include <gtest/gtest.h>

#include "files_panel/panel_fixture.hpp"
#include "kelvanor-desk-model/state/cursor.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"
#include "kelvanor-desk/lap_table/lap_table.hpp"
#include "laps/circuit_fixture.hpp"
#include "telemetry-lib/laps/optimal_lap.hpp"

namespace kelvanor::desk {
namespace {

using telemetry::testing::CircuitSpec;
using telemetry::testing::OutingBuilder;

TEST(SectorZoom, ASectorsSpanFollowsTheCursorsAxisAndBecomesTheVisibleRange) {
    testing::PanelWindow w;
    const auto track = telemetry::testing::make_circuit_track({});
    track_state::set_track(CurrentTrack{.track = track, .source_path = std::nullopt}, false, false,
                           w.app);
    OutingBuilder builder(CircuitSpec{}, 10.0);
    builder.drive(5, 60).drive(60, 60).drive(58, 58).drive(5, 60);
    auto outing = w.add(builder.build(), "circuit");
    const std::vector<double> distances = *track->sector_distances();

    // Along the track: between the sector's boundaries; past the last sector nothing.
    auto span = sector_span(w.app, 1);
    ASSERT_TRUE(span);
    EXPECT_DOUBLE_EQ(span->first, distances[1]);
    EXPECT_DOUBLE_EQ(span->second, distances[2]);
    EXPECT_FALSE(sector_span(w.app, distances.size() - 1));
    zoom_to_sector(w.app, 1);
    const auto& cursor = w.app.global<CursorEntity>().entity;
    ASSERT_TRUE(w.app.read(cursor).visible);
    EXPECT_DOUBLE_EQ(w.app.read(cursor).visible->first, distances[1]);

    // On the time axis: the reference lap's own pass of the sector.
    const auto lap = w.app.read(outing).laps[1];
    const LapTableEntry entry{.lap = lap.downgrade(), .outing = outing.downgrade()};
    toggle_lap_selection(w.app, entry);
    w.app.update(cursor,
                 [](CursorState& c, CursorContext& cx) { set_axis(c, cx, CursorAxis::time); });
    w.settle();
    span = sector_span(w.app, 0);
    ASSERT_TRUE(span);
    const auto& data = **w.app.read(lap).lap;
    const auto duration = telemetry::sector_duration(*data.sector(0));
    ASSERT_TRUE(duration);
    EXPECT_NEAR(span->second - span->first, *duration, 1e-6);
}

}  // namespace
}  // namespace kelvanor::desk
