// The live link takes up the cursor's axis when it changes: the live roles are worked out again
// on that change and on no other change of the cursor.

#include <gtest/gtest.h>

#include "kelvanor-desk-model/lap_data/change_origin.hpp"
#include "kelvanor-desk-model/lap_data/revisioned_lap.hpp"
#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/state/cursor.hpp"
#include "kelvanor-desk/live_telemetry/coordinator.hpp"
#include "kelvanor-desk/live_telemetry/live_health.hpp"
#include "support/test_app.hpp"

namespace kelvanor::desk::live_telemetry {
namespace {

TEST(LiveCoordinatorCursor, OnlyAnAxisChangeOfTheCursorWorksTheLiveRolesOutAgain) {
    struct Case {
        const char* change;
        std::function<void(CursorState&, CursorContext&)> make;
        bool refreshed;
    };
    const Case cases[] = {
        {"the cursor moves", [](CursorState& c, CursorContext& cx) { set_value(c, cx, 42.0, 0); },
         false},
        {"the visible range changes",
         [](CursorState& c, CursorContext& cx) {
             set_visible(c, cx, AxisRange{10.0, 20.0});
         },
         false},
        {"the axis changes",
         [](CursorState& c, CursorContext& cx) { set_axis(c, cx, CursorAxis::distance); }, true},
    };
    for (const Case& c : cases) {
        kui::TestApp test_app;
        kui::App& app = test_app.app();
        // Without the interaction changes, whose own handler follows every change the user makes.
        install_selected_laps(app);
        install_lap_data_updates(app);
        install_cursor(app);
        install_live_coordinator(app);
        // A role the refresh does not keep: no live connection stands behind it.
        const auto stale = app.new_entity_with(LoadedOuting{.name = "not live"});
        app.global_mut<LiveLapRoles>().live_outings = {stale.id()};
        app.update(app.global<CursorEntity>().entity,
                   [&](CursorState& s, CursorContext& cx) { c.make(s, cx); });
        test_app.run_until_parked();
        EXPECT_EQ(app.global<LiveLapRoles>().live_outings.empty(), c.refreshed) << c.change;
    }
}

// A change of the selection, the cursor or a view works the roles out again; one made by the user,
// the live link or an assistant is published at once, one of playback is not, and live follow's
// own changes (and the dropped kinds) reach nothing.
TEST(LiveCoordinatorCursor, AnInteractionChangeWorksTheRolesOutAndPublishesByItsOrigin) {
    struct Case {
        ChangeOrigin origin;
        bool refreshed;
        bool published;
    };
    const Case cases[] = {{0, true, true},  {1, true, true},   {2, true, true},
                          {4, true, false}, {3, false, false}, {5, false, false}};
    for (const Case& c : cases) {
        kui::TestApp test_app;
        kui::App& app = test_app.app();
        install_interaction_changes(app);
        install_selected_laps(app);
        install_lap_data_updates(app);
        install_cursor(app);
        install_live_health(app);
        install_live_coordinator(app);
        const auto stale = app.new_entity_with(LoadedOuting{.name = "not live"});
        app.global_mut<LiveLapRoles>().live_outings = {stale.id()};
        const std::uint64_t revision = live_health_control_revision(app);
        record_interaction_change(c.origin, std::nullopt, app);
        test_app.run_until_parked();
        EXPECT_EQ(app.global<LiveLapRoles>().live_outings.empty(), c.refreshed) << int(c.origin);
        EXPECT_EQ(live_health_control_revision(app), revision + (c.published ? 1 : 0))
            << int(c.origin);
    }
}

}  // namespace
}  // namespace kelvanor::desk::live_telemetry
