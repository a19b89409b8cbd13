/*
 * Checks how a source id and a time in the file's seconds are turned into a loaded lap and a
 * position inside it, and how a jump then moves the shared cursor there. The rig installs the
 * app's state first, then cuts one file into two laps and makes their outing known to the app
 * through the loaded-outings hook. An expected position is the event time less the start of the
 * lap that holds it, plus the time offset of the selected entry when there is one.
 */
#include "kelvanor-desk-model/state/event_navigation.hpp"

#include <gtest/gtest.h>

#include "kelvanor-desk-model/lap_data/change_origin.hpp"
#include "kelvanor-desk-model/lap_data/revisioned_lap.hpp"
#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/state/app_settings.hpp"
#include "kelvanor-desk-model/state/cursor.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"
#include "kelvanor-desk-model/state/workspace_document.hpp"
#include "support/lap_fixture.hpp"
#include "support/test_app.hpp"

namespace kelvanor::desk {
namespace {

// One outing of 100 one-second samples cut into two laps, 0-40 s and 40-99 s.
struct EventRig {
    // Declared first and so destroyed last: the entity handles below are released while the app
    // still exists.
    kui::TestApp test;
    kui::App& app = test.app();
    application::Uuid source = application::Uuid::random_v4();
    kui::Entity<LoadedOuting> outing = app.new_entity_with(LoadedOuting{});
    std::vector<kui::Entity<RevisionedLap>> laps;

    EventRig() {
        install_interaction_changes(app);
        app.set_global(AppSettingsEntity{app.new_entity_with(AppSettings{})});
        install_lap_data_updates(app);
        install_selected_laps(app);
        install_track_state(app);
        install_cursor(app);
        const auto whole = testing::straight_lap(100);
        // Each lap starts as a copy of the whole one and only its start and end are changed. The
        // value 40.0 ends the first lap and begins the second, and the tests keep to times off
        // that border.
        for (const auto& [start, end] : {std::pair{0.0, 40.0}, std::pair{40.0, 99.0}}) {
            auto lap = std::make_shared<telemetry::Lap>(*whole);
            lap->start = start;
            lap->end = end;
            laps.push_back(create_outing_lap(app, lap, outing.id()));
            mark_complete(app, laps.back());
        }
        app.update(outing, [&](LoadedOuting& loaded, auto&) {
            loaded.source = source;
            loaded.telemetry = whole->file;
            loaded.laps = laps;
        });
        // The hook captures this, so the rig has to stay at its address for as long as the app may
        // call it.
        app.set_global(WorkspaceHooks{.loaded_outings = [this](const kui::App&) {
            return std::vector<kui::Entity<LoadedOuting>>{outing};
        }});
    }
    const CursorState& cursor() { return app.global<CursorEntity>().entity.read(app); }
};

TEST(EventNavigation, AnEventIsFoundInTheLapThatHoldsItsTime) {
    EventRig rig;
    const auto early = find_event_lap(rig.source, 12.0, rig.app);
    ASSERT_TRUE(early);
    EXPECT_EQ(early->lap.id(), rig.laps[0].id());
    EXPECT_DOUBLE_EQ(early->position, 12.0);
    const auto late = find_event_lap(rig.source, 55.0, rig.app);
    ASSERT_TRUE(late);
    EXPECT_EQ(late->lap.id(), rig.laps[1].id());
    // The position counts from the lap's own start: 55 - 40 = 15.
    EXPECT_DOUBLE_EQ(late->position, 15.0);
    EXPECT_FALSE(find_event_lap(application::Uuid::random_v4(), 12.0, rig.app))
        << "another source's outing";
    EXPECT_FALSE(find_event_lap(rig.source, 500.0, rig.app)) << "past the file";
}

TEST(EventNavigation, AJumpWithoutATrackMovesTheCursorToTheTimeAxisAndAnUnselectedLapHasNoOffset) {
    EventRig rig;
    // The first lap is selected: the cursor has an extent; the event lies in the second lap.
    rig.app.update(rig.app.global<SelectedLapsEntity>().entity,
                   [&](SelectedLaps& selection, SelectionContext& cx) {
                       select_lap(selection, cx, LapHandle::of_lap(rig.laps[0], rig.outing), 0);
                   });
    // The axis has to start as something other than time, or the check after the jump would prove
    // nothing.
    ASSERT_EQ(rig.cursor().axis, CursorAxis::track_distance);
    ASSERT_TRUE(jump_to_event(rig.source, 55.0, rig.app));
    EXPECT_EQ(rig.cursor().axis, CursorAxis::time);
    EXPECT_DOUBLE_EQ(rig.cursor().value, 15.0);
    ASSERT_TRUE(rig.cursor().anchor);
    EXPECT_EQ(rig.cursor().anchor->lap, rig.laps[1].id());

    // Selected with an offset, the jump lands at offset + lap time.
    rig.app.update(rig.app.global<SelectedLapsEntity>().entity,
                   [&](SelectedLaps& selection, SelectionContext& cx) {
                       select_lap(selection, cx, LapHandle::of_lap(rig.laps[1], rig.outing), 0);
                   });
    rig.app.update(rig.app.global<SelectedLapsEntity>().entity,
                   [&](SelectedLaps& selection, auto&) {
                       // The entry is found by its lap id, so the test does not depend on where
                       // the selection placed it.
                       for (auto& entry : selection.entries)
                           if (entry.lap.id() == rig.laps[1].id())
                               entry.time_offset_seconds = 2.5;
                   });
    ASSERT_TRUE(jump_to_event(rig.source, 50.0, rig.app));
    // 50 lies 10 s into the second lap, and the entry's offset of 2.5 s makes it 12.5.
    EXPECT_DOUBLE_EQ(rig.cursor().value, 12.5);
    EXPECT_FALSE(jump_to_event(rig.source, 500.0, rig.app));
}

}  // namespace
}  // namespace kelvanor::desk
