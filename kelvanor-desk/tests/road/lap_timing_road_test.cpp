// The laps the files panel lists for a real recording timed against a track whose start/finish
// line lies just behind the recording's first sample: the logger was started on the straight,
// about 20 m after the line, with the car heading away from it. The car was never seen crossing
// the line there, so the lap up to its next pass is an out-lap, not a complete lap that would be
// the outing's best.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "kelvanor-desk-model/state/track_state.hpp"
#include "kelvanor-desk/files_panel/files_panel.hpp"
#include "road/road_program.hpp"
#include "road/road_views.hpp"
#include "telemetry-lib/track/track.hpp"
#include "telemetry-lib/track/track_geometry.hpp"
#include "telemetry-lib/util/geo_constants.hpp"

namespace kelvanor::desk {
namespace {

using testing::ProgramHome;
using testing::RoadProgram;

// A one-sector track of the recording's own path with its line at `finish`.
telemetry::TrackHandle path_track_with_line_at(const telemetry::TelemetryFile& file,
                                               telemetry::Point finish) {
    std::vector<telemetry::Point> outline;
    for (std::uint64_t i = 0; i < file.sample_count(); ++i) {
        const auto position = file.position_at_sample(i);
        if (position &&
            (outline.empty() || telemetry::haversine_distance(outline.back(), *position) >= 1.0))
            outline.push_back(*position);
    }
    return std::make_shared<const telemetry::Track>(
        finish.lat, finish.lon, std::move(outline),
        std::vector<telemetry::Sector>{telemetry::Sector{std::nullopt, finish}},
        "Behind the start");
}

std::vector<double> listed_lap_times(RoadProgram& program,
                                     const kui::Entity<LoadedOuting>& outing) {
    std::vector<double> times;
    for (const auto& lap : testing::laps_of(program, outing))
        times.push_back((*lap.read(program.app()).lap)->duration());
    return times;
}

TEST(ALapTimingRoad, ARecordingStartedJustPastTheLineBeginsWithAnOutLapUpToItsNextPass) {
    ProgramHome home;
    RoadProgram program(home);
    const auto outing = testing::load_vbo_with_its_track(program);
    const auto file = outing.read(program.app()).telemetry;
    ASSERT_TRUE(file);
    const auto first = file->position_at_sample(0);
    ASSERT_TRUE(first);
    const std::vector<double> before = listed_lap_times(program, outing);

    // The car heads south from its first sample: 20 m north of it lies behind it.
    constexpr double twenty_metres_in_degrees = 20.0 / telemetry::metres_per_degree;
    track_state::set_track(
        CurrentTrack{.track = path_track_with_line_at(
                         *file, {first->lat + twenty_metres_in_degrees, first->lon}),
                     .source_path = std::nullopt},
        false, false, program.app());
    program.app().refresh_windows();
    ASSERT_TRUE(program.settle_until([&] {
        const std::uint64_t generation = program.app().global<GlobalTrack>().generation;
        return outing.read(program.app()).laps_track_generation == generation &&
               listed_lap_times(program, outing) != before;
    })) << "the outing is timed again against the track";
    program.screenshot("lap_timing_line_behind_the_start");

    const auto laps = testing::laps_of(program, outing);
    ASSERT_EQ(laps.size(), 2U) << "the car passes the line once";
    const telemetry::Lap& out = **laps[0].read(program.app()).lap;
    const telemetry::Lap& in = **laps[1].read(program.app()).lap;
    EXPECT_EQ(out.kind.kind, telemetry::LapKind::OutLap);
    EXPECT_DOUBLE_EQ(out.start, 0.0);
    EXPECT_TRUE(out.ends_at_finish);
    EXPECT_FALSE(out.starts_at_finish) << "the recording did not start on the line";
    // The pass on the way back down the straight, 178.5 s into the recording.
    EXPECT_NEAR(file->time_at_index(out.end), 178.48, 0.05);
    EXPECT_EQ(in.kind.kind, telemetry::LapKind::InLap);
    EXPECT_DOUBLE_EQ(in.start, out.end);

    // Neither lap is a complete one: the outing has no best lap time.
    ASSERT_TRUE(program.settle_until([&] {
        const auto panel = files_panel(program.app());
        return panel && !panel->read(program.app()).settling;
    }));
    EXPECT_FALSE(files_panel(program.app())->read(program.app()).best_lap_time)
        << "a partial lap is never the best lap";
}

}  // namespace
}  // namespace kelvanor::desk
