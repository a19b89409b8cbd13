// The real kelvanor_desk loads the file an assistant names under the track the person works with,
// whatever that track holds: one made from a whole lap's samples has more outline points than the
// analysis worker times against, and the file still joins with its laps timed against it, as the
// window's own opening of the file gives them.

#include <signal.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "kelvanor-desk/files_panel/outing_laps.hpp"
#include "program/assistant_program.hpp"
#include "program/desk_process.hpp"
#include "telemetry-lib/telemetry_files/importers/open_telemetry_file.hpp"
#include "telemetry-lib/track/track.hpp"
#include "telemetry-lib/track/track_file.hpp"

namespace kelvanor::desk {
namespace {

using namespace std::chrono_literals;
using application::Json;

struct AssistantFileLoad : AssistantProgram {};

// A track as the track editor makes one from a lap: every position the file recorded is a point
// of its outline, the finish where the file's own line is.
std::shared_ptr<const telemetry::Track> track_of_every_sample(
    const telemetry::TelemetryFile& file) {
    std::vector<telemetry::Point> outline;
    for (std::uint64_t i = 0; i < file.sample_count(); ++i)
        if (auto position = file.position_at_sample(i))
            outline.push_back(*position);
    const telemetry::Point finish = file.finish_point().value_or(outline.front());
    return std::make_shared<const telemetry::Track>(
        finish.lat, finish.lon, outline,
        std::vector<telemetry::Sector>{{.name = std::nullopt, .start_point = outline.front()}},
        "Whole lap");
}

TEST_F(AssistantFileLoad, AFileLoadedUnderATrackBeyondTheWorkersOutlineIsTimedAgainstIt) {
    const std::filesystem::path run =
        std::filesystem::path(KELVANOR_TESTDATA_DIR) / "vbo/25IR05_RdAm_FP1_Run05_TL.vbo";
    auto opened = telemetry::open_telemetry_file(run);
    ASSERT_TRUE(opened);
    const auto file = std::make_shared<const telemetry::TelemetryFile>(std::move(*opened));
    const auto track = track_of_every_sample(*file);
    ASSERT_GT(track->points().size(), 4096u);
    ASSERT_FALSE(track->validate_for_analysis()) << "the worker would take this track";
    const auto expected = detect_outing_laps(file, track).laps;
    ASSERT_GE(expected.size(), 2u);
    const std::filesystem::path track_file = folder.path() / "whole-lap.ktrck";
    ASSERT_TRUE(telemetry::save_track_file(*track, track_file));

    // The person opens the track as the program starts; the assistant then loads the file.
    testing::DeskProcess desk(home, {track_file.string()});
    ASSERT_TRUE(testing::eventually([&] { return attached(); }, start_limit)) << last_error;
    ASSERT_TRUE(soon(
        [&] {
            auto tracks = ask("tracks", "inspect");
            return tracks && tracks->dump().find("Whole lap") != std::string::npos;
        },
        start_limit))
        << "the track the program opened is the active one";
    const auto loaded = load_outing(*this, run);
    ASSERT_TRUE(loaded.has_value()) << loaded.error();

    // The outing is published under the identity the load named, with the laps of that track.
    ASSERT_TRUE(soon(
        [&] {
            auto outings = ask("telemetry", "list_outings");
            return outings && !outings->at("outings").empty() &&
                   outings->at("outings").at(0).at("lap_metadata") == "published";
        },
        start_limit));
    auto laps = job_value(
        *this, ask("telemetry", "list_laps",
                   {{"source", *loaded}, {"offset", 0}, {"limit", 64}, {"sectors", false}}));
    ASSERT_TRUE(laps.has_value()) << laps.error().message;
    const Json& listed = laps->at("result").at("laps");
    ASSERT_EQ(listed.size(), expected.size()) << laps->dump();
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(listed.at(i).at("laptime").get<double>(), expected[i]->duration(), 1e-6)
            << "lap " << i;
    desk.signal(SIGTERM);
    ASSERT_EQ(desk.wait(10s), 0);
}

}  // namespace
}  // namespace kelvanor::desk
