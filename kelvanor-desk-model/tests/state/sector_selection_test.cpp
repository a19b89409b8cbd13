// A sector as a range of the cursor's axis.

#include "kelvanor-desk-model/state/sector_selection.hpp"

#include <gtest/gtest.h>

#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"
#include "laps/circuit_fixture.hpp"
#include "support/lap_fixture.hpp"
#include "support/test_app.hpp"

namespace kelvanor::desk {
namespace {

struct SectorFixture : ::testing::Test {
    kui::TestApp test;
    // Bound to `test`, which must stay declared above it, since members are initialized in the
    // order of their declaration.
    kui::App& app = test.app();

    void SetUp() override {
        install_interaction_changes(app);
        install_lap_data_updates(app);
        install_selected_laps(app);
        install_track_state(app);
        install_cursor(app);
    }
    const CursorState& cursor() { return app.global<CursorEntity>().entity.read(app); }
    template <class F>
    void edit(F&& f) {
        app.update(app.global<CursorEntity>().entity,
                   [&](CursorState& c, CursorContext& cx) { f(c, cx); });
        // Lets the work queued by the edit finish, so a test reads the settled state.
        test.run_until_parked();
    }
    // One selected lap of 91 samples on the time axis: extent (0, 90).
    testing::FixtureOuting on_time_axis() {
        auto outing = testing::make_outing(app, "Spa", {91});
        app.update(
            app.global<SelectedLapsEntity>().entity,
            [&](SelectedLaps& s, SelectionContext& cx) { select_lap(s, cx, outing.handle(0), 0); });
        edit([](auto& c, auto& cx) { set_axis(c, cx, CursorAxis::time); });
        return outing;
    }
};

// The axis is not set here, so the cursor's initial one, track distance, applies. Sector n runs
// from boundary n to boundary n + 1. Three sectors therefore need four boundaries: sector 2 ends
// at the outline's length, and sector 3 has no end and so no range.
TEST_F(SectorFixture, OnTrackDistanceASectorRunsBetweenTwoBoundaries) {
    EXPECT_EQ(sector_range(app, 0), std::nullopt) << "no track";
    track_state::set_track(
        CurrentTrack{.track = telemetry::testing::make_circuit_track({}), .source_path = {}}, false,
        false, app);
    test.run_until_parked();
    const auto boundaries = *app.global<GlobalTrack>().track->track->sector_distances();
    ASSERT_EQ(boundaries.size(), 4U) << "three sectors and the outline's length";
    EXPECT_EQ(sector_range(app, 0), (AxisRange{boundaries[0], boundaries[1]}));
    EXPECT_EQ(sector_range(app, 2), (AxisRange{boundaries[2], boundaries[3]})) << "the last";
    EXPECT_EQ(sector_range(app, 3), std::nullopt);
}

// One lap is selected and the axis is time, but no track is set in this test. The missing range is
// reported as `nullopt`, not as an empty range.
TEST_F(SectorFixture, OnTimeWithoutAReferenceLapASectorHasNoRange) {
    auto outing = on_time_axis();
    EXPECT_EQ(sector_range(app, 0), std::nullopt);
}

}  // namespace
}  // namespace kelvanor::desk
