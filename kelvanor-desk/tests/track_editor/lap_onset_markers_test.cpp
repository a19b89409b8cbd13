#include "kelvanor-desk/track_editor/lap_onset_markers.hpp"

#include "kelvanor-desk/track_editor/track_from_lap.hpp"
#include "laps/circuit_fixture.hpp"
#include "telemetry-lib/laps/lap_detector.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace kelvanor::desk {
namespace {

using telemetry::testing::CircuitSpec;
using telemetry::testing::OutingBuilder;

// A stretch of the outing around the break in its recording, measured as a lap of it.
std::optional<telemetry::Lap> lap_with_break(const telemetry::FileHandle& file) {
    auto laps = telemetry::LapDetector::from_track(file, telemetry::testing::make_circuit_track({}))
                    .detect_all_laps();
    if (laps.empty())
        return std::nullopt;
    telemetry::Lap lap = laps.front();
    lap.start = 100.0;
    lap.end = 1300.0;
    return lap;
}

// A recording that breaks off at speed and resumes slowly: the speed falls across the break,
// not on the road, so the break marks no braking zone and proposes no sector before it.
TEST(LapOnsetMarkers, ASpeedThatFallsAcrossABreakInTheRecordingMarksNoBraking) {
    OutingBuilder builder(CircuitSpec{}, 10.0);
    builder.drive(20.0, 40.0);  // 200 samples at lap pace
    builder.gap(3.0, 200.0);    // the logger stops while the car slows
    builder.drive(210.0, 200.0).drive(60.0, 40.0);
    const telemetry::FileHandle file = builder.build();
    const std::optional<telemetry::Lap> lap = lap_with_break(file);
    ASSERT_TRUE(lap);

    const PreparedTrackEditor prepared = prepare_track_editor_from_lap(*lap);
    EXPECT_TRUE(prepared.markers.empty()) << prepared.markers.size() << " markers";
    ASSERT_EQ(prepared.sectors.size(), 1u);
    EXPECT_EQ(prepared.sectors[0].name, "S1");
}

}  // namespace
}  // namespace kelvanor::desk
