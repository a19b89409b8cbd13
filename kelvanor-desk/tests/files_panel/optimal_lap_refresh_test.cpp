// The optimal lap of an outing whose laps change while it is loaded is computed again off the
// UI thread: from every lap it holds, the running lap's finished sectors too, once for a burst
// of requests, and not at all for an outing released before the computation ends.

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

// A circuit outing seen early, as a live link starts it: its laps are lap entities of a new
// outing, none complete yet and no optimal lap. Its laps are an out lap, a lap of 60 s
// (20 s a sector) and the running lap of 58 s, which has finished its first sector (19.33 s).
struct GrowingOuting {
    PanelWindow w;
    OutingBuilder builder{CircuitSpec{}, 10.0};
    std::optional<kui::Entity<LoadedOuting>> outing;
    std::vector<kui::Entity<RevisionedLap>> laps;

    GrowingOuting() {
        track_state::set_track(
            CurrentTrack{.track = telemetry::testing::make_circuit_track({.radius = 400.0}),
                         .source_path = std::nullopt},
            false, false, w.app);
        builder.drive(5, 60).drive(60, 60).drive(58, 58).drive(61, 61).drive(5, 60);
        // Halfway round the lap of 58 s.
        const auto detected =
            detect_outing_laps(builder.build_prefix(50 + 600 + 290), current_track_handle(w.app));
        outing = w.app.new_entity_with(LoadedOuting{.name = "growing"});
        for (const auto& lap : detected.laps)
            laps.push_back(create_outing_lap(w.app, lap, outing->id()));
        w.app.update(*outing,
                     [&](LoadedOuting& state, kui::Context<LoadedOuting>&) { state.laps = laps; });
    }
    // The laps held change in place: the running lap has become the whole lap of 58 s.
    void grow() {
        const auto detected = detect_outing_laps(builder.build(), current_track_handle(w.app));
        for (std::size_t i = 0; i < laps.size(); ++i)
            replace_lap(w.app, laps[i], detected.laps[i], LapChangeRange{});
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

TEST(OptimalLapRefresh, IsMadeOfEveryLapHeldAndOnceForABurstOfRequests) {
    GrowingOuting o;
    ASSERT_EQ(o.laps.size(), 3U);

    request_optimal_lap_refresh(o.w.app, *o.outing);
    o.w.test_app.run_until_parked();
    EXPECT_EQ(o.optimal(), nullptr) << "nothing is computed before the wait has passed";
    o.after_the_wait();
    ASSERT_NE(o.optimal(), nullptr) << "the first request gives the outing its optimal-lap entity";
    ASSERT_TRUE(o.optimal()->lap) << "laps not yet complete make an optimal lap too";
    EXPECT_NEAR((*o.optimal()->lap)->duration(), 58.0 / 3 + 40.0, 0.3)
        << "the running lap's finished sector counts, its sector in progress does not";
    const std::uint64_t stored = o.optimal()->version;

    o.grow();
    for (int request = 0; request < 10; ++request) {
        request_optimal_lap_refresh(o.w.app, *o.outing);
        o.w.test_app.advance_clock(std::chrono::milliseconds(1));
    }
    o.after_the_wait();
    ASSERT_TRUE(o.optimal()->lap);
    EXPECT_EQ(o.optimal()->version, stored + 1) << "ten requests within the wait store one lap";
    EXPECT_NEAR((*o.optimal()->lap)->duration(), 58.0, 0.3);
}

// Laps of a listed outing that change in place (a live session's running lap) bring their new
// times into the panel's bests and its global optimal lap once the outing's optimal lap follows
// them.
TEST(OptimalLapRefresh, ANewOptimalLapOfAListedOutingBringsItsChangedLapsIntoThePanelsBests) {
    GrowingOuting o;
    o.w.app.update(o.w.panel, [&](FilesPanel& panel, kui::Context<FilesPanel>& cx) {
        add_outing(panel, cx, *o.outing);
    });
    o.w.settle();
    ASSERT_TRUE(o.w.state().best_lap_time);
    EXPECT_NEAR(*o.w.state().best_lap_time, 60.0, 0.5) << "a running lap's time is no lap time";
    const std::uint64_t revision = o.w.state().catalog_revision;
    o.grow();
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
    request_optimal_lap_refresh(o.w.app, *o.outing);
    const kui::WeakEntity<LoadedOuting> weak = o.outing->downgrade();
    o.outing.reset();
    o.laps.clear();
    o.after_the_wait();
    EXPECT_FALSE(weak.upgrade());
}

}  // namespace
}  // namespace kelvanor::desk
