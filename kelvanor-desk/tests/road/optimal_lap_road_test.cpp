// The optimal lap of an outing opened from the command line and timed against a track of eight
// sectors, before and after a restart. The recording has an out lap, two flying laps and an in
// lap, and its fastest passes of two sectors are on the out lap and the in lap: those complete
// sectors count as much as the flying laps' do. The outing's optimal line and the files panel's
// Optimal section then read the same time, and the next start, whose worker reads the outing
// again, gives the same time to both.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "kelvanor-desk-model/state/track_state.hpp"
#include "kelvanor-desk/files_panel/files_panel.hpp"
#include "kelvanor-desk/files_panel/optimal_lap_refresh.hpp"
#include "laps/circuit_fixture.hpp"
#include "road/road_program.hpp"
#include "road/road_views.hpp"
#include "telemetry-lib/laps/optimal_lap.hpp"
#include "telemetry-lib/telemetry_files/telemetry_value_helpers.hpp"

namespace kelvanor::desk {
namespace {

using telemetry::testing::CircuitSpec;
using testing::outings;
using testing::ProgramHome;
using testing::RoadProgram;
using testing::ServicesStart;

constexpr double sector_degrees = 45.0;
constexpr double rows_per_second = 10.0;

// Eight sectors of 45 degrees around a circle 400 m in radius, the first from the finish line.
CircuitSpec eight_sector_circuit() {
    CircuitSpec spec;
    spec.sector_angles.clear();
    for (int sector = 0; sector < 8; ++sector)
        spec.sector_angles.push_back(sector * sector_degrees);
    return spec;
}

// One stretch of the drive: from where the car is to `until` degrees (counted from the first
// finish line on, anticlockwise), at `pace[k]` degrees a second in sector k.
struct Stretch {
    double until;
    std::vector<double> pace;
};

// Out lap from 10 degrees past the line: slow, but its sector 5 is the fastest of the outing.
// Two flying laps, each the faster in every other sector. In lap to 240 degrees past the line:
// slow, but its sector 2 is the fastest of the outing.
std::vector<Stretch> the_drive() {
    return {
        {360.0, {5.5, 5.5, 5.5, 5.5, 5.5, 7.5, 5.5, 5.5}},
        {720.0, {6.0, 5.8, 6.0, 5.8, 6.0, 5.8, 6.0, 5.8}},
        {1080.0, {5.8, 6.0, 5.8, 6.0, 5.8, 6.0, 5.8, 6.0}},
        {1320.0, {5.5, 5.5, 7.0, 5.5, 5.5, 5.5, 5.5, 5.5}},
    };
}

// HHMMSS.sss, as the logger writes the time of day.
std::string time_of_day(double seconds) {
    const auto milliseconds = static_cast<long long>(std::llround(seconds * 1000.0));
    const long long hours = milliseconds / 3'600'000;
    const long long minutes = milliseconds / 60'000 % 60;
    const double rest = static_cast<double>(milliseconds % 60'000) / 1000.0;
    return fmt::format("{:02d}{:02d}{:06.3f}", hours, minutes, rest);
}

// The drive as a logger's VBO file: positions in minutes, the longitude counted west.
std::filesystem::path write_drive_vbo(const std::filesystem::path& folder,
                                      const CircuitSpec& spec) {
    const auto path = folder / "three_laps.vbo";
    std::ofstream out(path);
    out << "File created on 02/08/2025 @ 10:00:00\n\n"
           "[header]\nsatellites\ntime\nlatitude\nlongitude\nvelocity kmh\nheading\nheight\n\n"
           "[column names]\nsats time lat long velocity heading height\n\n[data]\n";
    const double step = 1.0 / rows_per_second;
    double angle = 10.0;
    double t = 10.0 * 3600.0;
    for (const Stretch& stretch : the_drive()) {
        while (angle < stretch.until) {
            const auto sector = static_cast<std::size_t>(std::fmod(angle, 360.0) / sector_degrees);
            const double pace = stretch.pace[sector];
            const telemetry::Point at = telemetry::testing::circuit_point(spec, angle);
            const double radians = angle * std::numbers::pi / 180.0;
            const double heading = std::fmod(
                std::atan2(-std::sin(radians), std::cos(radians)) * 180.0 / std::numbers::pi +
                    360.0,
                360.0);
            const double kmh = pace * std::numbers::pi / 180.0 * spec.radius * 3.6;
            out << fmt::format("011 {} {:+.8f} {:+.8f} {:07.3f} {:07.3f} +00300.00\n",
                               time_of_day(t), at.lat * 60.0, -at.lon * 60.0, kmh, heading);
            angle += pace * step;
            t += step;
        }
    }
    return path;
}

// The outing's own optimal lap and the files panel's global one, once neither is being
// computed any more.
struct OptimalTimes {
    std::optional<double> outing;
    std::optional<double> global;
};

std::optional<double> duration_of(RoadProgram& program, const kui::Entity<OptimalLapEntity>& held) {
    const auto& lap = held.read(program.app()).lap;
    return lap && *lap ? std::optional((*lap)->duration()) : std::nullopt;
}

std::optional<OptimalTimes> settled_optimal_times(RoadProgram& program) {
    const auto panel = files_panel(program.app());
    const auto listed = outings(program);
    if (!panel || listed.size() != 1)
        return std::nullopt;
    const FilesPanel& state = panel->read(program.app());
    const LoadedOuting& outing = listed.front().read(program.app());
    if (state.settling || !outing.optimal ||
        optimal_lap_refresh_pending(program.app(), listed.front().id()))
        return std::nullopt;
    OptimalTimes times{.outing = duration_of(program, *outing.optimal),
                       .global = duration_of(program, state.global_optimal_lap)};
    if (!times.outing || !times.global)
        return std::nullopt;
    return times;
}

std::vector<double> lap_times(RoadProgram& program) {
    std::vector<double> times;
    for (const auto& lap : testing::laps_of(program, outings(program).front()))
        times.push_back((*lap.read(program.app()).lap)->duration());
    return times;
}

// How often the frame draws `text`: the outing's optimal line and the Optimal section each
// draw the optimal lap's time once.
std::size_t drawn_times(RoadProgram& program, const std::string& text) {
    const auto texts = program.drawn_texts();
    return static_cast<std::size_t>(std::count(texts.begin(), texts.end(), text));
}

TEST(AnOptimalLapRoad, OutAndInLapSectorsCountAndTheOptimalLapIsTheSameAfterARestart) {
    ProgramHome home;
    const CircuitSpec spec = eight_sector_circuit();
    const auto vbo = write_drive_vbo(home.root.path(), spec);
    std::vector<double> laps;
    double optimal = 0.0;
    {
        RoadProgram program(home, {}, ServicesStart::before_the_workspace);
        program.launch_with({vbo});
        ASSERT_TRUE(program.settle_until([&] { return program.shows_text("Configure Channels"); }));
        ASSERT_TRUE(program.click_text("Save"));
        ASSERT_TRUE(program.settle_until([&] { return program.shows_text("Create a new track"); }));
        ASSERT_TRUE(program.click_text("Create a new track"));
        ASSERT_TRUE(
            program.settle_until([&] { return program.shows_text("Choose Finish Point"); }));
        program.key(Qt::Key_Escape);
        ASSERT_TRUE(program.settle_until([&] { return outings(program).size() == 1; }));
        // The track of the circuit's eight sectors, installed as a saved track is.
        track_state::set_track(CurrentTrack{.track = telemetry::testing::make_circuit_track(spec),
                                            .source_path = std::nullopt},
                               false, false, program.app());
        program.app().refresh_windows();
        std::optional<OptimalTimes> times;
        ASSERT_TRUE(program.settle_until([&] {
            const std::uint64_t generation = program.app().global<GlobalTrack>().generation;
            if (outings(program).front().read(program.app()).laps_track_generation != generation)
                return false;
            times = settled_optimal_times(program);
            return times.has_value();
        })) << "the outing is timed against the track and has its optimal lap";
        laps = lap_times(program);
        ASSERT_EQ(laps.size(), 4U) << "out lap, two flying laps, in lap";
        program.screenshot("optimal_lap_before_restart");

        // The flying laps alone make at best 8 x 7.5 s; the out lap's sector 5 (6 s) and the in
        // lap's sector 2 (6.4 s) are faster still.
        EXPECT_NEAR(*times->outing, 57.4, 0.3) << "the out and in laps' complete sectors count";
        EXPECT_DOUBLE_EQ(*times->global, *times->outing)
            << "with one outing the Optimal section reads the outing's optimal lap";
        optimal = *times->outing;
        EXPECT_EQ(drawn_times(program, telemetry::format_lap_time(optimal)), 2U)
            << "the outing's optimal line and the Optimal section read "
            << telemetry::format_lap_time(optimal);
    }  // the window is closed

    // The next start's worker reads the outing again against the saved track.
    RoadProgram again(home, {}, ServicesStart::before_the_workspace);
    std::optional<OptimalTimes> times;
    ASSERT_TRUE(again.settle_until([&] {
        if (outings(again).size() != 1 || lap_times(again).size() != laps.size())
            return false;
        times = settled_optimal_times(again);
        return times.has_value();
    })) << "the outing comes back with its laps and its optimal lap";
    again.screenshot("optimal_lap_after_restart");
    const std::vector<double> restored = lap_times(again);
    for (std::size_t i = 0; i < laps.size(); ++i)
        EXPECT_NEAR(restored[i], laps[i], 1e-6) << "lap " << i << " keeps its time";
    EXPECT_NEAR(*times->outing, optimal, 1e-6) << "the outing's optimal lap is unchanged";
    EXPECT_NEAR(*times->global, optimal, 1e-6) << "the Optimal section is unchanged";
    EXPECT_EQ(drawn_times(again, telemetry::format_lap_time(optimal)), 2U)
        << "both read " << telemetry::format_lap_time(optimal) << " again";
}

}  // namespace
}  // namespace kelvanor::desk
