// The live link takes up the cursor's axis when it changes: the live roles are worked out again
// on that change and on no other change of the cursor.

#include <gtest/gtest.h>

#include "kelvanor-desk-model/lap_data/change_origin.hpp"
#include "kelvanor-desk-model/lap_data/revisioned_lap.hpp"
#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/state/cursor.hpp"
#include "kelvanor-desk/live_telemetry/coordinator.hpp"
#include "ui-framework/test_app.hpp"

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
        install_interaction_changes(app);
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

}  // namespace
}  // namespace kelvanor::desk::live_telemetry
