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
    const OptimalLapEntity* optimal() {
        const auto& held = outing->read(w.app).optimal;
        return held ? &held->read(w.app) : nullptr;
    }
};

TEST(OptimalLapRefresh, IsMadeOfTheCompleteLapsOnlyAndOnceForABurstOfRequests) {
    GrowingOuting o;
    ASSERT_GE(o.laps.size(), 3U);

    request_optimal_lap_refresh(o.w.app, *o.outing);
    o.w.settle();
    ASSERT_NE(o.optimal(), nullptr) << "the first request gives the outing its optimal-lap entity";
    EXPECT_FALSE(o.optimal()->lap) << "no lap is complete: there is no optimal lap";
    const std::uint64_t stored = o.optimal()->version;

    o.complete_all();
    for (int request = 0; request < 10; ++request)
        request_optimal_lap_refresh(o.w.app, *o.outing);
    o.w.settle();
    ASSERT_TRUE(o.optimal()->lap);
    EXPECT_EQ(o.optimal()->version, stored + 1) << "ten requests in one turn store one lap";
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
    o.w.settle();
    EXPECT_FALSE(weak.upgrade());
}

}  // namespace
}  // namespace kelvanor::desk
