// The Visible Range scope searches each selected lap over the part of it the plots show: the
// cursor's explicit range, else the whole extent of the axis, each lap placed by its offset.

#include <gtest/gtest.h>

#include "kelvanor-desk-model/lap_data/lap_handle.hpp"
#include "kelvanor-desk-model/lap_data/revisioned_lap.hpp"
#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/state/cursor.hpp"
#include "kelvanor-desk-model/state/workspace_document.hpp"
#include "kelvanor-desk/events/event_rows_collection.hpp"
#include "laps/circuit_fixture.hpp"
#include "support/lap_fixture.hpp"
#include "support/test_app.hpp"
#include "telemetry-lib/laps/lap_detector.hpp"

namespace kelvanor::desk {
namespace {

namespace widgets = application::records::widgets;

// An out-lap, laps of 60 s and 55 s and the start of another; the two laps selected on the time
// axis, the 55 s lap shifted 10 s later.
struct ShiftedLapRig {
    kui::TestApp test;
    kui::App& app = test.app();
    kui::Entity<CursorState> cursor = app.new_entity_with(CursorState{.axis = CursorAxis::time});
    kui::Entity<LoadedOuting> outing = app.new_entity_with(LoadedOuting{});
    std::vector<kui::Entity<RevisionedLap>> laps;

    ShiftedLapRig() {
        install_selected_laps(app);
        app.set_global(CursorEntity{cursor});
        telemetry::testing::OutingBuilder builder(telemetry::testing::CircuitSpec{}, 10.0);
        builder.drive(65.0, 60.0).drive(55.0, 55.0).drive(5.0, 60.0);
        const telemetry::FileHandle file = builder.build();
        const auto track =
            telemetry::testing::make_circuit_track(telemetry::testing::CircuitSpec{});
        for (telemetry::Lap& lap :
             telemetry::LapDetector::from_track(file, track).detect_all_laps()) {
            laps.push_back(create_outing_lap(
                app, std::make_shared<const telemetry::Lap>(std::move(lap)), outing.id()));
            mark_complete(app, laps.back());
        }
        app.update(outing, [&](LoadedOuting& o, kui::Context<LoadedOuting>&) {
            o.telemetry = file;
            o.laps = laps;
        });
        app.set_global(WorkspaceHooks{.loaded_outings = [this](const kui::App&) {
            return std::vector<kui::Entity<LoadedOuting>>{outing};
        }});
        app.update(app.global<SelectedLapsEntity>().entity,
                   [&](SelectedLaps& selected, SelectionContext& cx) {
                       select_lap(selected, cx, LapHandle::of_lap(laps[1], outing), 0);
                       select_lap(selected, cx, LapHandle::of_lap(laps[2], outing), 0);
                       set_presentation(selected, cx, laps[2].id(),
                                        selected.find(laps[2].id())->color_index, 10.0, 0.0);
                   });
    }

    LapSegment segment_of(std::size_t index) const {
        const auto lap = lap_data(app, LapHandle::of_lap(laps[index], outing));
        return lap_segments(*lap, app).at(0);
    }
};

TEST(VisibleRangeScope, WithoutAnExplicitRangeEachLapIsCutToTheAxisExtent) {
    ShiftedLapRig rig;
    const LapSegment long_lap = rig.segment_of(1);
    const LapSegment shifted = rig.segment_of(2);
    ASSERT_NEAR(long_lap.end - long_lap.start, 60.0, 0.2);
    ASSERT_NEAR(shifted.end - shifted.start, 55.0, 0.2);

    // The extent is the longest lap, 0 to 60 s: the shifted lap starts at 10 s on the axis, so
    // only its first 50 s lie within it.
    const auto intervals = compute_scope_intervals(widgets::EventScope::VisibleRange, rig.app);
    ASSERT_EQ(intervals.size(), 2U);
    EXPECT_NEAR(intervals[0].start, long_lap.start, 1e-6);
    EXPECT_NEAR(intervals[0].end, long_lap.end, 0.2);
    EXPECT_NEAR(intervals[1].start, shifted.start, 1e-6);
    EXPECT_NEAR(intervals[1].end, shifted.start + (long_lap.end - long_lap.start) - 10.0, 0.2);

    // An explicit range holds as it is, from each lap's own place on the axis.
    rig.app.update(rig.cursor, [](CursorState& state, kui::Context<CursorState>&) {
        state.visible = AxisRange{20.0, 30.0};
    });
    const auto zoomed = compute_scope_intervals(widgets::EventScope::VisibleRange, rig.app);
    ASSERT_EQ(zoomed.size(), 2U);
    EXPECT_NEAR(zoomed[0].start, long_lap.start + 20.0, 0.2);
    EXPECT_NEAR(zoomed[0].end, long_lap.start + 30.0, 0.2);
    EXPECT_NEAR(zoomed[1].start, shifted.start + 10.0, 0.2);
    EXPECT_NEAR(zoomed[1].end, shifted.start + 20.0, 0.2);
}

}  // namespace
}  // namespace kelvanor::desk
