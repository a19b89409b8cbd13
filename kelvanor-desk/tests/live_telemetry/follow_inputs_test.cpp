// The laps a resume of following reads, gathered from the planned selection and checked again at
// the later steps: a live outing fed by a real recording beside recorded outings made in code.
#include "kelvanor-desk/live_telemetry/follow_inputs.hpp"

#include <gtest/gtest.h>

#include "kelvanor-desk-model/lap_data/revisioned_lap.hpp"
#include "kelvanor-desk/live_telemetry/live_outing_link.hpp"
#include "live_telemetry/live_road_fixture.hpp"
#include "support/lap_fixture.hpp"

namespace kelvanor::desk::live_telemetry {
namespace {

using application::ErrorCode;
using test::amg_stream;
using test::LiveRoad;

SelectedLapEntry entry_of(LapHandle lap) {
    return {.lap = std::move(lap),
            .color_index = 0,
            .time_offset_seconds = 0,
            .distance_offset_meters = 0};
}

// The base builds the app before `recorded` is initialised, so the recorded outing can be made in
// it. The constructor body then attaches the live outing.
struct FollowRoad : LiveRoad {
    testing::FixtureOuting recorded = testing::make_outing(app, "recorded", {11, 21});
    FollowRoad() {
        attach(false);
        // Four frames are enough for the live outing to have a lap, which `newest()` relies on. A
        // fatal ASSERT cannot be used in a constructor, hence EXPECT.
        EXPECT_TRUE(stream({amg_stream().frames.begin(), amg_stream().frames.begin() + 4}));
    }
    LapHandle newest() {
        const auto lap = newest_live_lap(app, *outing);
        EXPECT_TRUE(lap.has_value());
        return LapHandle::of_lap(*lap, *outing);
    }
};

TEST(FollowInputs, LiveLapsGroupUnderTheirOutingAndRecordedLapsKeepTheirRevision) {
    FollowRoad road;
    // The live lap sits between the two recorded ones, so the grouping must hold for a mixed
    // order: three entries become one live group of one lap and two recorded laps.
    auto gathered =
        gather_follow_inputs({entry_of(road.recorded.handle(0)), entry_of(road.newest()),
                              entry_of(road.recorded.handle(1))},
                             road.app);
    ASSERT_TRUE(gathered) << gathered.error().message;
    ASSERT_EQ(gathered->live.size(), 1u);
    EXPECT_EQ(gathered->live[0].outing.id(), road.outing->id());
    EXPECT_EQ(gathered->live[0].laps.size(), 1u);
    ASSERT_EQ(gathered->recorded.size(), 2u);
    // Passing while nothing has changed shows that the refusal further down comes from the
    // replacement alone.
    EXPECT_TRUE(check_follow_inputs(*gathered, road.app).has_value());

    // A recorded lap replaced since is a change the resume did not prepare for.
    replace_lap(road.app, road.recorded.laps[1], testing::straight_lap(30), {});
    const auto moved = check_follow_inputs(*gathered, road.app);
    ASSERT_FALSE(moved.has_value());
    EXPECT_EQ(moved.error().code, ErrorCode::conflict);
    EXPECT_EQ(moved.error().message, "A recorded lap changed during live preparation.");
}

TEST(FollowInputs, AClosedLapRecordOrLiveOutingRefusesTheResume) {
    FollowRoad road;
    // Declared outside the block so that the handle outlives the lap it names. The handle does not
    // keep the lap open.
    std::optional<LapHandle> gone;
    {
        auto lap = create_outing_lap(road.app, testing::straight_lap(5), road.recorded.outing.id());
        gone = LapHandle::of_lap(lap, road.recorded.outing);
    }
    // Lets the app finish its pending work once the last owner of the lap is gone, before the
    // selection is read.
    road.test_app.run_until_parked();
    const auto refused = gather_follow_inputs({entry_of(*gone)}, road.app);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().code, ErrorCode::conflict);
    EXPECT_EQ(refused.error().message, "A selected lap closed.");

    auto gathered = gather_follow_inputs({entry_of(road.newest())}, road.app);
    ASSERT_TRUE(gathered) << gathered.error().message;
    // An empty weak reference stands for an outing that closed after gathering. The group's laps
    // stay as they were, so the refusal comes from the outing.
    gathered->live[0].outing = kui::WeakEntity<LoadedOuting>();
    const auto closed = check_follow_inputs(*gathered, road.app);
    ASSERT_FALSE(closed.has_value());
    EXPECT_EQ(closed.error().message, "A prepared live outing closed.");
}

TEST(FollowInputs, ALiveLapThatGrewPassesOneCutAnewOrForgottenDoesNot) {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    // This test uses a bare app instead of the live road, so it installs the lap updates itself
    // before the first replacement.
    install_lap_data_updates(app);
    const struct {
        const char* name;
        std::vector<std::uint8_t> kinds;  // of the replacements after the recorded revision
        bool forget;                      // the recorded revision lies before the history
        LiveLapHistory expected;
    } cases[] = {
        {"samples appended", {2, 2}, false, LiveLapHistory::grew},
        {"its end moved", {2, 3}, false, LiveLapHistory::recut},
        {"older than the history", {2}, true, LiveLapHistory::forgotten},
    };
    for (const auto& c : cases) {
        // A new lap for each case keeps the history of one case out of the next.
        auto lap = create_outing_lap(app, testing::straight_lap(5), 1);
        replace_lap(app, lap, testing::straight_lap(6), {});
        // Read before the replacements under test, so that they count as later than the recorded
        // revision. In the forgotten case 0 is used and the history is cleared, which leaves just
        // the one replacement of kind 2 to look back on.
        const std::uint64_t recorded = c.forget ? 0 : lap.read(app).revision;
        if (c.forget)
            app.update(lap, [](RevisionedLap& state, auto&) { state.history.clear(); });
        // Each replacement reports the same range, so the first two cases differ by kind alone: 2
        // then 2 is grew, while 2 then 3 is recut, although its first step was an append.
        for (std::uint8_t kind : c.kinds)
            replace_lap(
                app, lap, testing::straight_lap(7),
                LapChangeRange{
                    .start = 0, .end = 7, .before = 6, .after = 7, .kind = kind, .flag = 0});
        EXPECT_EQ(check_live_lap_history(lap.read(app), recorded), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace kelvanor::desk::live_telemetry
