// The real kelvanor_desk installed without its analysis worker beside it: the run has no analysis
// service at all, so the window reads the files it opens itself, the features that run in the
// worker are not offered, and an inspection of a file says that the worker is unavailable.

#include <signal.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "program/assistant_program.hpp"
#include "program/desk_process.hpp"
#include "telemetry-lib/telemetry_files/importers/open_telemetry_file.hpp"
#include "telemetry-lib/track/track.hpp"
#include "telemetry-lib/track/track_file.hpp"

namespace kelvanor::desk {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using application::Json;

// A copy of the program in a folder of its own, where no worker lies beside it.
struct DeskWithoutWorker : AssistantProgram {
    fs::path program;

    void SetUp() override {
        AssistantProgram::SetUp();
        const fs::path installed = folder.path() / "installed";
        fs::create_directories(installed);
        program = installed / fs::path(KELVANOR_DESK_PROGRAM).filename();
        std::error_code linked;
        fs::create_hard_link(KELVANOR_DESK_PROGRAM, program, linked);
        if (linked)
            fs::copy_file(KELVANOR_DESK_PROGRAM, program);
        endpoint = *application::ipc_endpoint_name(installed);
    }

    // The file's folder once the window has read a data file: a failed read remembers none.
    bool remembers_a_data_folder() {
        std::ifstream in(home.instance_persistence(endpoint) / "last_used_folders.json");
        return in && Json::parse(in, nullptr, false).contains("Lap");
    }

    // The outings of the workspace the program stored as it quit.
    Json stored_outings() {
        const fs::path store = home.instance_persistence(endpoint).parent_path() / "workspaces";
        const Json index = Json::parse(std::ifstream(store / "index.json"));
        const Json stored =
            Json::parse(std::ifstream(store / (index.at("active").get<std::string>() + ".kws")));
        return stored.value("outings", Json::array());
    }
};

// A track through the file's own positions, so that its outing lies on it.
fs::path track_along(const fs::path& run, const fs::path& folder) {
    auto opened = telemetry::open_telemetry_file(run);
    EXPECT_TRUE(opened.has_value());
    std::vector<telemetry::Point> outline;
    for (std::uint64_t i = 0; opened && i < opened->sample_count(); i += 5)
        if (auto position = opened->position_at_sample(i))
            outline.push_back(*position);
    const telemetry::Point finish = opened->finish_point().value_or(outline.front());
    const telemetry::Track track(
        finish.lat, finish.lon, outline,
        std::vector<telemetry::Sector>{{.name = std::nullopt, .start_point = outline.front()}},
        "Along the file");
    const fs::path file = folder / "along.ktrck";
    EXPECT_TRUE(telemetry::save_track_file(track, file));
    return file;
}

TEST_F(DeskWithoutWorker, TheWindowReadsTheFileItOpensAndTheWorkersFeaturesAreAbsent) {
    const fs::path run = fs::path(KELVANOR_TESTDATA_DIR) / "ibt/amg.ibt";
    const fs::path track = track_along(run, folder.path());
    testing::DeskProcess desk(home, {track.string(), run.string()}, {}, std::nullopt, program);
    ASSERT_TRUE(testing::eventually([&] { return attached(); }, start_limit)) << last_error;

    // Answered at once, not as a job that fails when the worker cannot be started.
    auto inspected = ask("imports", "inspect_file", {{"path", run}, {"limit", 1}});
    ASSERT_FALSE(inspected.has_value()) << inspected->dump();
    EXPECT_EQ(inspected.error().code, application::ErrorCode::unavailable);
    EXPECT_EQ(inspected.error().message, "The analysis worker is unavailable.");
    auto outings = ask("telemetry", "list_outings");
    ASSERT_FALSE(outings.has_value()) << outings->dump();
    EXPECT_EQ(outings.error().code, application::ErrorCode::not_found);

    ASSERT_TRUE(soon([&] { return remembers_a_data_folder(); }, start_limit))
        << "the window did not read the file:\n"
        << home.all_logs();
    desk.signal(SIGTERM);
    ASSERT_EQ(desk.wait(10s), 0);
    const Json kept = stored_outings();
    ASSERT_EQ(kept.size(), 1u) << kept.dump();
    EXPECT_EQ(kept.at(0).at("source").at("local").at("path"), run.string());
    EXPECT_EQ(home.all_logs().find("analysis worker"), std::string::npos)
        << "a missing worker is no error:\n"
        << home.all_logs();
}

}  // namespace
}  // namespace kelvanor::desk
