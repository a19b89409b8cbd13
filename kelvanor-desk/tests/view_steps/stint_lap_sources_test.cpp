/*
 * Resolves a list of lap handles to drawable sources and checks that one handle that leads nowhere
 * does not affect its neighbours. The handles are weak, so the test itself must keep alive each
 * entity that is meant to resolve.
 */
#include "kelvanor-desk/widgets/stint_lap_sources.hpp"

#include <gtest/gtest.h>

#include "support/test_app.hpp"

namespace kelvanor::desk {
namespace {

telemetry::LapPtr snapshot() {
    return std::make_shared<const telemetry::Lap>();
}

struct StintLapSourcesTest : ::testing::Test {
    kui::TestApp t;
    kui::App& app = t.app();
    void SetUp() override { install_lap_data_updates(app); }
};

TEST_F(StintLapSourcesTest, StintLapSourcesResolveEachLapOnItsOwn) {
    auto kept = app.new_entity_with(RevisionedLap{.lap = snapshot()});
    // Held in an optional so that the test can drop this strong handle midway, while kept lives to
    // the end of the test.
    std::optional<kui::Entity<RevisionedLap>> released =
        app.new_entity_with(RevisionedLap{.lap = snapshot()});
    const auto no_optimal = app.new_entity_with(OptimalLapEntity{});
    LapHandle recorded;
    recorded.recorded = kept.downgrade();
    LapHandle gone;
    gone.recorded = released->downgrade();
    LapHandle optimal;
    optimal.kind = SelectedLapKind::optimal_lap;
    optimal.optimal = no_optimal.downgrade();
    // The weak handle in gone was taken before this reset; with the strong one dropped it has no
    // entity left to reach.
    released.reset();
    t.run_until_parked();
    // The dead handle comes first, so stopping at the first failure would lose the recorded lap
    // after it.
    const LapHandle laps[] = {gone, recorded, optimal};
    const auto sources = stint_lap_sources(app, laps);
    ASSERT_EQ(sources.size(), 3U);
    // A handle that cannot be resolved still takes its place in the result, which keeps sources
    // and laps matched by index.
    EXPECT_EQ(sources[0].kind, StintLapSource::Kind::unavailable);
    EXPECT_EQ(sources[1].kind, StintLapSource::Kind::recorded_or_live);
    EXPECT_TRUE(sources[1].data);
    EXPECT_EQ(sources[2].kind, StintLapSource::Kind::unavailable);
}

}  // namespace
}  // namespace kelvanor::desk
