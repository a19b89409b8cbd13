// A view that follows the lap state is drawn again after each change of the lap data, the
// selection or the cursor, and asks for nothing once it has gone.

#include "kelvanor-desk-model/state/follow_lap_state.hpp"

#include <gtest/gtest.h>

#include "kelvanor-desk-model/state/track_state.hpp"
#include "support/test_app.hpp"

namespace kelvanor::desk {
namespace {

struct SectorStrip {
    int drawn = 0;
};

TEST(FollowLapState, EachLapStateChangeRedrawsTheViewWhileItLives) {
    kui::TestApp test;
    kui::App& app = test.app();
    install_interaction_changes(app);
    install_lap_data_updates(app);
    install_selected_laps(app);
    install_track_state(app);
    install_cursor(app);
    auto strip = app.new_entity_with(SectorStrip{});
    EXPECT_EQ(follow_lap_state(strip, app).id(), strip.id());
    int redraws = 0;
    auto heard = app.observe(strip, [&](const auto&, kui::App&) { ++redraws; });

    const auto cursor = app.global<CursorEntity>().entity;
    app.update(cursor, [](CursorState&, CursorContext& cx) { cx.notify(); });
    test.run_until_parked();
    EXPECT_EQ(redraws, 1);
    app.update(app.global<SelectedLapsEntity>().entity,
               [](SelectedLaps&, SelectionContext& cx) { cx.notify(); });
    app.update(app.global<LapDataUpdatesEntity>().entity,
               [](LapDataUpdates&, kui::Context<LapDataUpdates>& cx) { cx.notify(); });
    test.run_until_parked();
    EXPECT_EQ(redraws, 3);

    heard = {};
    const kui::EntityId gone = strip.id();
    strip = app.new_entity_with(SectorStrip{});
    EXPECT_NE(strip.id(), gone);
    app.update(cursor, [](CursorState&, CursorContext& cx) { cx.notify(); });
    test.run_until_parked();  // the released strip is not asked to redraw, and nothing breaks
    EXPECT_EQ(redraws, 3);
}

}  // namespace
}  // namespace kelvanor::desk
