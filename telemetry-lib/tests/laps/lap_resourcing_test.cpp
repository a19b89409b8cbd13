#include "telemetry-lib/laps/lap_resourcing.hpp"

#include <gtest/gtest.h>

#include "laps/circuit_fixture.hpp"
#include "telemetry-lib/laps/lap_detector.hpp"
#include "telemetry-lib/laps/offset_lap.hpp"
#include "telemetry-lib/laps/optimal_lap.hpp"

namespace kelvanor::telemetry {
namespace {

using testing::CircuitSpec;
using testing::OutingBuilder;

struct Outing {
    OutingBuilder builder{CircuitSpec{}, 10.0};
    FileHandle file;
    std::vector<LapPtr> laps;

    Outing() {
        builder.drive(200, 60.0);
        file = builder.build();
        const TrackHandle track = testing::make_circuit_track(CircuitSpec{});
        for (Lap& lap : LapDetector::from_track(file, track).detect_all_laps()) {
            laps.push_back(std::make_shared<const Lap>(std::move(lap)));
        }
    }
};

// Every kind of handle comes back in its own shape over the captured copies, answering as
// it did over the loaded file, and later changes to the loaded file do not reach it.
TEST(LapResourcing, HandlesMoveOntoCapturedCopiesInTheirOwnShape) {
    const Outing outing;
    const auto optimal = OptimalLap::from_laps({outing.laps[1], outing.laps[2]});
    ASSERT_TRUE(optimal);
    struct Case {
        std::string name;
        LapHandle handle;
        LapHandleKind kind;
    };
    const Case cases[] = {
        {"recorded", outing.laps[1]->share(), LapHandleKind::Lap},
        {"optimal", optimal->share(), LapHandleKind::OptimalLap},
        {"aligned", offset_lap(outing.laps[1]->share(), LapAxis::Time, 2.5),
         LapHandleKind::OffsetLap},
    };
    for (const Case& c : cases) {
        const std::vector<CapturedSource> captured = capture_lap_sources(c.handle);
        ASSERT_EQ(captured.size(), 1u) << c.name << ": one file, captured once";
        EXPECT_FALSE(*captured[0].copy == *outing.file) << c.name;
        const LapHandle moved = resource_onto_captured(c.handle, captured);
        EXPECT_EQ(moved.kind, c.kind) << c.name;
        for (const LapPtr& lap : source_laps(moved)) {
            EXPECT_TRUE(*lap->file == *captured[0].copy) << c.name;
        }
        for (double x : {0.0, 100.0, 250.5}) {
            EXPECT_EQ(moved->time_at(x), c.handle->time_at(x)) << c.name << " at " << x;
            EXPECT_EQ(moved->distance_at(x), c.handle->distance_at(x)) << c.name << " at " << x;
        }
    }
    const LapHandle aligned =
        resource_onto_captured(cases[2].handle, capture_lap_sources(cases[2].handle));
    const auto& offset = static_cast<const OffsetLap&>(*aligned.view);
    EXPECT_EQ(offset.offset, 2.5);
    EXPECT_EQ(offset.axis, LapAxis::Time);

    const std::vector<CapturedSource> captured = capture_lap_sources(cases[0].handle);
    ASSERT_TRUE(outing.file->insert_event(TelemetryEvent{"later", 1.0, 2.0, "marker", {}, {}}));
    EXPECT_TRUE(captured[0].copy->events().by_time().empty());
}

}  // namespace
}  // namespace kelvanor::telemetry
