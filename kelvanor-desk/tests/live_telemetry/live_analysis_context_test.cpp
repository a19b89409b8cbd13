// The analysis context a live source publishes is read when the publication needs it: a track
// replaced and dropped in between is refused instead of published from a stale copy.
#include <gtest/gtest.h>

#include "kelvanor-desk/live_telemetry/live_source_record.hpp"
#include "laps/circuit_fixture.hpp"
#include "telemetry-lib/track/track_json.hpp"

namespace kelvanor::desk::live_telemetry {
namespace {

using application::Json;

TEST(LiveAnalysisContext, HoldsTheSelectedTrackAndItsFlagsInOrder) {
    const telemetry::TrackHandle track =
        telemetry::testing::make_circuit_track(telemetry::testing::CircuitSpec{});
    // The local `track` keeps the circuit alive while the context is read; the context itself does
    // not own it.
    const LiveAnalysisContext context{.track = track, .finished = true, .disconnected = false};
    const auto value = context.value();
    ASSERT_TRUE(value.has_value()) << value.error().message;
    // Collected by iterating, because looking members up by key would pass in any order.
    std::vector<std::string> keys;
    for (const auto& [key, member] : value->items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"track", "finished", "disconnected"}));
    EXPECT_EQ((*value)["track"], Json(telemetry::track_to_json_value(*track)));
    EXPECT_EQ((*value)["finished"], true);
    EXPECT_EQ((*value)["disconnected"], false);

    // A track that was never set is a valid state and gives null, unlike one that was set and has
    // since gone, which is an error.
    const auto without = LiveAnalysisContext{.disconnected = true}.value();
    ASSERT_TRUE(without.has_value());
    EXPECT_TRUE((*without)["track"].is_null()) << "a session without a track publishes null";
    EXPECT_EQ((*without)["disconnected"], true);
}

TEST(LiveAnalysisContext, ATrackDroppedBeforeTheReadIsUnavailable) {
    // Outlives the block below, where the local handle is the track's owner.
    LiveAnalysisContext context;
    {
        const telemetry::TrackHandle track =
            telemetry::testing::make_circuit_track(telemetry::testing::CircuitSpec{});
        // This assignment must not extend the track's life. If the context held an owning handle,
        // the read below would succeed and the test would fail.
        context.track = track;
    }
    const auto value = context.value();
    ASSERT_FALSE(value.has_value());
    EXPECT_EQ(value.error().code, application::ErrorCode::unavailable);
    EXPECT_EQ(value.error().message,
              "The selected track changed before its analysis context could be published.");
}

}  // namespace
}  // namespace kelvanor::desk::live_telemetry
