// A lap a context change reads must still exist, be complete and, for an optimal lap, stand on
// at most 16 source laps.

#include "kelvanor-desk-model/state/context_change.hpp"

#include <gtest/gtest.h>

#include "kelvanor-desk-model/lap_data/lap_handle.hpp"
#include "support/lap_fixture.hpp"
#include "support/test_app.hpp"

namespace kelvanor::desk {
namespace {

using application::ErrorCode;

// An optimal lap entity made of `pieces` distinct source laps.
kui::Entity<OptimalLapEntity> optimal_of(kui::App& app, std::size_t pieces) {
    auto lap = std::make_shared<telemetry::OptimalLap>();
    for (std::size_t i = 0; i < pieces; ++i)
        lap->pieces.push_back(testing::straight_lap(5, 10.0, i + 1));
    // The lap is filled while still mutable, then moved into a pointer to const, so nothing can
    // add pieces once the entity holds it.
    return app.new_entity_with(OptimalLapEntity{
        .lap = std::shared_ptr<const telemetry::OptimalLap>(std::move(lap)), .version = 1});
}

TEST(PrepareContextLap, RefusesGoneGrowingAndOverlyComposedLaps) {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    install_selected_laps(app);
    const auto complete = testing::make_outing(app, "Complete", {5});
    const auto growing = testing::make_outing(app, "Growing", {5}, false);
    // 16 and 17 sit on either side of the limit: the first must pass and the second must be
    // refused, which pins the bound as inclusive.
    const auto sixteen = optimal_of(app, 16);
    const auto seventeen = optimal_of(app, 17);
    struct Case {
        const char* name;
        LapHandle lap;
        std::optional<ErrorCode> refusal;
    };
    const std::vector<Case> cases = {
        {"complete lap", complete.handle(0), std::nullopt},
        {"growing lap", growing.handle(0), ErrorCode::busy},
        {"16 sources", LapHandle::of_optimal(sixteen, complete.outing), std::nullopt},
        {"17 sources", LapHandle::of_optimal(seventeen, complete.outing),
         ErrorCode::limit_exceeded},
    };
    for (const Case& c : cases) {
        const auto prepared = prepare_context_lap(c.lap, app);
        // Success maps to nullopt and failure to its code, so one comparison covers both outcomes,
        // and a lap refused for the wrong reason fails too.
        EXPECT_EQ(prepared ? std::nullopt : std::optional(prepared.error().code), c.refusal)
            << c.name;
    }
    // Declared outside the inner scope so that the handle outlives the outing it came from.
    // Holding a handle must not be enough to keep a lap readable.
    LapHandle released;
    {
        const auto gone = testing::make_outing(app, "Closed", {5});
        released = gone.handle(0);
    }
    // Lets the work queued by dropping the outing finish before the handle is tried.
    test_app.run_until_parked();
    const auto refused = prepare_context_lap(released, app);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "A lap is no longer available.");
}

}  // namespace
}  // namespace kelvanor::desk
