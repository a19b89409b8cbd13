// The optimal lap of an outing whose laps complete while it is loaded is computed again off the
// UI thread: from the complete laps only, once for a burst of requests, and not at all for an
// outing released before the computation ends.

#include "kelvanor-desk/files_panel/optimal_lap_refresh.hpp"

#include <gtest/gtest.h>

#include "files_panel/panel_fixture.hpp"
#include "kelvanor-desk-model/lap_data/revisioned_lap.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"
#include "kelvanor-desk/files_panel/outing_laps.hpp"
#include "laps/circuit_fixture.hpp"

namespace kelvanor::desk {
namespace {

using telemetry::testing::CircuitSpec;
using telemetry::testing::OutingBuilder;
using testing::PanelWindow;

// A circuit outing whose detected laps are lap entities of a new outing, none complete yet and no
// optimal lap: an outing as a live link starts it.
struct GrowingOuting {
    PanelWindow w;
    std::optional<kui::Entity<LoadedOuting>> outing;
    std::vector<kui::Entity<RevisionedLap>> laps;

    GrowingOuting() {
        track_state::set_track(
            CurrentTrack{.track = telemetry::testing::make_circuit_track({.radius = 400.0}),
                         .source_path = std::nullopt},
            false, false, w.app);
        OutingBuilder builder(CircuitSpec{}, 10.0);
        builder.drive(5, 60).drive(60, 60).drive(58, 58).drive(61, 61).drive(5, 60);
        const auto detected = detect_outing_laps(builder.build(), current_track_handle(w.app));
        outing = w.app.new_entity_with(LoadedOuting{.name = "growing"});
        for (const auto& lap : detected.laps)
            laps.push_back(create_outing_lap(w.app, lap, outing->id()));
        w.app.update(*outing,
                     [&](LoadedOuting& state, kui::Context<LoadedOuting>&) { state.laps = laps; });
    }
    void complete_all() {
        for (const auto& lap : laps)
            mark_complete(w.app, lap);
    }
    // A frame later the round asked for runs.
    void after_the_wait() {
        w.test_app.advance_clock(std::chrono::milliseconds(16));
        w.settle();
    }
    const OptimalLapEntity* optimal() {
        const auto& held = outing->read(w.app).optimal;
        return held ? &held->read(w.app) : nullptr;
    }
};

TEST(OptimalLapRefresh, IsMadeOfTheCompleteLapsOnlyAndOnceForABurstOfRequests) {
    GrowingOuting o;
    ASSERT_GE(o.laps.size(), 3U);

    request_optimal_lap_refresh(o.w.app, *o.outing);
    o.w.test_app.run_until_parked();
    EXPECT_EQ(o.optimal(), nullptr) << "nothing is computed before the wait has passed";
    o.after_the_wait();
    ASSERT_NE(o.optimal(), nullptr) << "the first request gives the outing its optimal-lap entity";
    EXPECT_FALSE(o.optimal()->lap) << "no lap is complete: there is no optimal lap";
    const std::uint64_t stored = o.optimal()->version;

    o.complete_all();
    for (int request = 0; request < 10; ++request) {
        request_optimal_lap_refresh(o.w.app, *o.outing);
        o.w.test_app.advance_clock(std::chrono::milliseconds(1));
    }
    o.after_the_wait();
    ASSERT_TRUE(o.optimal()->lap);
    EXPECT_EQ(o.optimal()->version, stored + 1) << "ten requests within the wait store one lap";
}

// Laps of a listed outing that complete in place (a live session's last lap) join the panel's
// bests and its global optimal lap once the outing's optimal lap follows them.
TEST(OptimalLapRefresh, ANewOptimalLapOfAListedOutingBringsItsCompletedLapsIntoThePanelsBests) {
    GrowingOuting o;
    o.w.app.update(o.w.panel, [&](FilesPanel& panel, kui::Context<FilesPanel>& cx) {
        add_outing(panel, cx, *o.outing);
    });
    o.w.settle();
    ASSERT_FALSE(o.w.state().best_lap_time) << "no lap is complete yet";
    const std::uint64_t revision = o.w.state().catalog_revision;
    o.complete_all();
    request_optimal_lap_refresh(o.w.app, *o.outing);
    o.after_the_wait();
    EXPECT_GT(o.w.state().catalog_revision, revision);
    EXPECT_FALSE(o.w.state().settling);
    ASSERT_TRUE(o.w.state().best_lap_time);
    EXPECT_NEAR(*o.w.state().best_lap_time, 58.0, 0.5);
    EXPECT_TRUE(o.w.app.read(o.w.state().global_optimal_lap).lap);
}

// The computation holds the laps it reads, not the outing: releasing the outing meanwhile releases
// it, and the result finds nothing to store into.
TEST(OptimalLapRefresh, AnOutingReleasedBeforeTheComputationEndsIsReleasedAndGetsNothing) {
    GrowingOuting o;
    o.complete_all();
    request_optimal_lap_refresh(o.w.app, *o.outing);
    const kui::WeakEntity<LoadedOuting> weak = o.outing->downgrade();
    o.outing.reset();
    o.laps.clear();
    o.after_the_wait();
    EXPECT_FALSE(weak.upgrade());
}

}  // namespace
}  // namespace kelvanor::desk
