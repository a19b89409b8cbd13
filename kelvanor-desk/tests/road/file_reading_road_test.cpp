// Files the person opens are read by the program's analysis worker: a damaged one is told in a
// notification with its reader's own words, and the window goes on to open the next file; a CSV,
// whose columns play no role until the person says which, is configured in Configure Channels.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "orsolt-ui/notification/notification.hpp"
#include "orsolt-ui/root/root.hpp"
#include "road/road_program.hpp"
#include "road/road_views.hpp"

namespace kelvanor::desk {
namespace {

using testing::outings;
using testing::ProgramHome;
using testing::RoadProgram;
using testing::ServicesStart;

// Copies a logger file of the test data into the folder, as the person keeps it.
std::filesystem::path copy_of(std::string_view testdata, const std::filesystem::path& as) {
    std::ifstream in(testing::testdata(testdata), std::ios::binary);
    std::ofstream out(as, std::ios::binary);
    out << in.rdbuf();
    return as;
}

// The messages of the main window's notifications, each once, in the order they were first seen:
// a notification fades after a while, so they are gathered as the program runs.
struct ToldNotifications {
    std::vector<std::string> messages;
    void gather(RoadProgram& program) {
        const auto& list =
            orsolt::ui::Root::read(program.window(), program.app()).notification_list();
        for (const auto& note : list.read(program.app()).notifications()) {
            const auto& message = note.read(program.app()).message;
            const std::string text = message ? std::string(message->view()) : std::string();
            if (std::ranges::find(messages, text) == messages.end())
                messages.push_back(text);
        }
    }
};

TEST(FilesReadByTheWorker, ADamagedFileIsToldWithItsReadersWordsAndTheNextFileOpens) {
    ProgramHome home;
    RoadProgram program(home);
    program.start_services();
    const auto damaged = copy_of("ibt/invalid_test_file.ibt", home.root.path() / "damaged.ibt");
    program.launch_with({damaged});
    // The notification's lines, read as one text.
    auto told = [&] {
        std::string text;
        for (const std::string& line : program.drawn_texts())
            text += line + " ";
        return text;
    };
    ASSERT_TRUE(program.settle_until([&] {
        return told().find("IBT error: Invalid header data") != std::string::npos;
    })) << told();
    program.screenshot("worker_read_damaged_told");
    EXPECT_NE(told().find("Failed to load data file"), std::string::npos) << told();
    EXPECT_EQ(told().find("could not be inspected"), std::string::npos)
        << "the worker's wording of a failed read is not the person's: " << told();
    EXPECT_TRUE(outings(program).empty());

    program.launch_with({testing::testdata("ibt/amg.ibt")});
    ASSERT_TRUE(program.settle_until([&] { return program.shows_text("Create a new track"); }));
    ASSERT_TRUE(program.click_text("Create a new track"));
    ASSERT_TRUE(testing::leave_finish_point_for_path_track(program, "amg.ibt"));
    ASSERT_TRUE(program.settle_until([&] { return !outings(program).empty(); }));
    ASSERT_EQ(outings(program).size(), 1u);
    EXPECT_EQ(outings(program)[0].read(program.app()).name, "amg");
    EXPECT_EQ(outings(program)[0].read(program.app()).laps.size(), 1u);
}

// Three files dropped on the window together: a damaged one, one that is not there and a good
// one. Each failure is told once, in the order the files came, in its reader's own words (the
// read of the file that is not there ends first, yet it is told after the one before it), and
// the good file joins the workspace.
TEST(FilesReadByTheWorker, ABatchTellsEachFailureInItsReadersWordsInOrderAndLoadsTheGoodFile) {
    ProgramHome home;
    RoadProgram program(home);
    program.start_services();
    const auto damaged = copy_of("ibt/invalid_test_file.ibt", home.root.path() / "damaged.ibt");
    const auto missing = home.root.path() / "missing.ibt";
    const auto good = copy_of("ibt/amg.ibt", home.root.path() / "amg.ibt");
    ToldNotifications told;
    program.drop({damaged, missing, good}, QPoint(700, 450));
    ASSERT_TRUE(program.settle_until([&] {
        told.gather(program);
        return program.shows_text("Create a new track");
    })) << fmt::format("{}", fmt::join(told.messages, " | "));
    told.gather(program);
    program.screenshot("worker_read_batch_told");
    EXPECT_EQ(told.messages,
              (std::vector<std::string>{
                  fmt::format("Failed to load data file {}: IBT error: Invalid header data",
                              damaged.string()),
                  fmt::format("Failed to load data file {}: File not found", missing.string())}));
    EXPECT_TRUE(outings(program).empty()) << "the good file waits for its track";

    ASSERT_TRUE(program.click_text("Create a new track"));
    ASSERT_TRUE(testing::leave_finish_point_for_path_track(program, "amg.ibt"));
    ASSERT_TRUE(program.settle_until([&] { return !outings(program).empty(); }));
    ASSERT_EQ(outings(program).size(), 1u);
    EXPECT_EQ(outings(program)[0].read(program.app()).name, "amg");
    EXPECT_EQ(outings(program)[0].read(program.app()).laps.size(), 1u);
}

// Three and a half laps around a 200 m by 100 m ellipse at 20 m/s, ten rows a second, as a
// logger's CSV export names its columns with their units.
std::filesystem::path write_loop_csv(const std::filesystem::path& folder,
                                     std::string_view speed_column = "Speed",
                                     std::string_view name = "loop.csv") {
    constexpr double lat0 = 47.2;
    constexpr double lon0 = 14.7;
    constexpr double earth_radius_m = 6'371'000.0;
    constexpr double lap_seconds = 50.0;
    const double degrees_per_m_north = 180.0 / (std::numbers::pi * earth_radius_m);
    const double degrees_per_m_east = degrees_per_m_north / std::cos(lat0 * std::numbers::pi / 180);
    const auto path = folder / name;
    std::ofstream out(path);
    out << "Time [s],Latitude [deg],Longitude [deg]," << speed_column
        << " [km/h],Heading [deg],Distance [m]\n";
    double distance = 0;
    double east = 0;
    double north = 0;
    for (int row = 0; row <= 1750; ++row) {
        const double t = row / 10.0;
        const double angle = 2 * std::numbers::pi * t / lap_seconds;
        const double next_east = 200 * std::cos(angle);
        const double next_north = 100 * std::sin(angle);
        if (row > 0)
            distance += std::hypot(next_east - east, next_north - north);
        east = next_east;
        north = next_north;
        const double d_east = -200 * std::sin(angle);
        const double d_north = 100 * std::cos(angle);
        const double heading =
            std::fmod(std::atan2(d_east, d_north) * 180 / std::numbers::pi + 360, 360);
        out << t << "," << lat0 + north * degrees_per_m_north << ","
            << lon0 + east * degrees_per_m_east << ",72," << heading << "," << distance << "\n";
    }
    return path;
}

TEST(FilesReadByTheWorker, ACsvOpensConfigureChannelsAndAfterSaveComesBackWithItsLaps) {
    ProgramHome home;
    const auto csv = write_loop_csv(home.root.path());
    std::size_t laps = 0;
    {
        RoadProgram program(home, {}, ServicesStart::before_the_workspace);
        program.launch_with({csv});
        ASSERT_TRUE(program.settle_until([&] { return program.shows_text("Configure Channels"); }))
            << "the person says which column plays each role";
        EXPECT_FALSE(program.shows_text("Failed to load data file /"));
        for (const auto& [role, column] : {std::pair{"Speed", "Speed"},
                                           {"Heading", "Heading"},
                                           {"Latitude", "Latitude"},
                                           {"Longitude", "Longitude"},
                                           {"Distance", "Distance"}}) {
            EXPECT_TRUE(testing::choose_in_dialog_select(program, role, column)) << role;
        }
        program.screenshot("worker_read_csv_configure_channels");
        ASSERT_TRUE(program.click_text("Save"));
        ASSERT_TRUE(program.settle_until([&] { return program.shows_text("Create a new track"); }));
        ASSERT_TRUE(program.click_text("Create a new track"));
        ASSERT_TRUE(testing::leave_finish_point_for_path_track(program, "loop.csv"));
        ASSERT_EQ(outings(program).size(), 1u);
        laps = testing::laps_of(program, outings(program)[0]).size();
        EXPECT_GE(laps, 3u) << "three whole laps between the crossings";
        program.screenshot("worker_read_csv_laps");
    }  // the window is closed

    // The next start reads the outing with the worker again and binds it as it was saved.
    RoadProgram second(home, {}, ServicesStart::before_the_workspace);
    ASSERT_TRUE(second.settle_until([&] {
        return outings(second).size() == 1 &&
               testing::laps_of(second, outings(second)[0]).size() == laps;
    })) << "the outing comes back with its laps";
    EXPECT_FALSE(second.shows_text("Configure Channels")) << "its saved choices bind it";
    const auto& file = *outings(second)[0].read(second.app()).telemetry;
    EXPECT_TRUE(file.position_at_sample(0)) << "its columns play their roles again";
    second.screenshot("worker_read_csv_after_restart");
}

// The logger renamed a column since the workspace was kept: the choices saved with it no longer
// bind the file, so the next start asks for its channels again, and once they are saved the
// outing joins the workspace as it was kept, with its selected laps and reference.
TEST(FilesReadByTheWorker, ACsvConfiguredAgainAtTheNextStartComesBackWithItsSelectedLaps) {
    ProgramHome home;
    auto csv = write_loop_csv(home.root.path());
    application::Json workspace;
    {
        RoadProgram program(home, {}, ServicesStart::before_the_workspace);
        program.launch_with({csv});
        ASSERT_TRUE(program.settle_until([&] { return program.shows_text("Configure Channels"); }));
        for (const auto& [role, column] : {std::pair{"Speed", "Speed"},
                                           {"Heading", "Heading"},
                                           {"Latitude", "Latitude"},
                                           {"Longitude", "Longitude"},
                                           {"Distance", "Distance"}}) {
            EXPECT_TRUE(testing::choose_in_dialog_select(program, role, column)) << role;
        }
        ASSERT_TRUE(program.click_text("Save"));
        ASSERT_TRUE(program.settle_until([&] { return program.shows_text("Create a new track"); }));
        ASSERT_TRUE(program.click_text("Create a new track"));
        ASSERT_TRUE(testing::leave_finish_point_for_path_track(program, "loop.csv"));
        ASSERT_EQ(outings(program).size(), 1u);
        const auto laps = testing::laps_of(program, outings(program)[0]);
        ASSERT_GE(laps.size(), 3u);
        ASSERT_TRUE(program.click_node(testing::lap_row(program, laps[1])));
        ASSERT_TRUE(program.click_node(testing::lap_row(program, laps[2])));
        ASSERT_EQ(testing::selection(program).entries.size(), 2u);
        workspace = testing::kept_workspace(program);
        ASSERT_TRUE(workspace["laps"]["reference"].is_object());
    }  // the window is closed
    csv = write_loop_csv(home.root.path(), "Velocity");

    RoadProgram second(home, {}, ServicesStart::before_the_workspace);
    ASSERT_TRUE(second.settle_until([&] { return second.shows_text("Configure Channels"); }))
        << "the saved choices name a column the file no longer has";
    EXPECT_TRUE(testing::choose_in_dialog_select(second, "Speed", "Velocity"));
    ASSERT_TRUE(second.click_text("Save"));
    ASSERT_TRUE(second.settle_until([&] {
        return outings(second).size() == 1 && testing::selection(second).entries.size() == 2;
    })) << "the outing and both selected laps come back: "
        << outings(second).size() << " outings, " << testing::selection(second).entries.size()
        << " laps selected";
    second.screenshot("worker_read_csv_configured_at_restore");
    EXPECT_TRUE(testing::selection(second).reference) << "with the reference";
    // What the next save keeps: the outing with its new choices, and the laps, track and axis as
    // they were kept.
    const application::Json restored = testing::kept_workspace(second);
    for (const char* part : {"laps", "track", "x_axis"})
        EXPECT_EQ(restored[part], workspace[part]) << part;
    ASSERT_EQ(restored["outings"].size(), 1u);
    EXPECT_EQ(restored["outings"][0]["source"], workspace["outings"][0]["source"]);
    EXPECT_NE(restored["outings"][0]["channels"], workspace["outings"][0]["channels"]);
}

// Of two restored CSVs, the one the person closes Configure Channels on without choosing its
// speed does not load: that is told, the other outing's saved laps are selected without waiting
// for it, and the workspace still keeps it as it was kept.
TEST(FilesReadByTheWorker, ACsvLeftUnconfiguredAtTheNextStartLetsTheOtherOutingsLapsBind) {
    ProgramHome home;
    const auto first_csv = write_loop_csv(home.root.path());
    auto second_csv = write_loop_csv(home.root.path(), "Speed", "again.csv");
    application::Json workspace;
    {
        RoadProgram program(home, {}, ServicesStart::before_the_workspace);
        program.launch_with({first_csv, second_csv});
        ASSERT_TRUE(program.settle_until([&] { return program.shows_text("Configure Channels"); }));
        for (const char* role : {"Speed", "Heading", "Latitude", "Longitude", "Distance"})
            EXPECT_TRUE(testing::choose_in_dialog_select(program, role, role)) << role;
        ASSERT_TRUE(program.click_text("Save"));
        // The second file takes the choices just made for the first.
        ASSERT_TRUE(program.settle_until([&] {
            return program.shows_text("Configure Channels") && program.shows_text("again");
        }));
        ASSERT_TRUE(program.click_text("Save"));
        ASSERT_TRUE(program.settle_until([&] { return program.shows_text("Create a new track"); }));
        ASSERT_TRUE(program.click_text("Create a new track"));
        ASSERT_TRUE(program.click_text("loop")) << "the basis of the new track";
        ASSERT_TRUE(testing::leave_finish_point_for_path_track(program, "loop.csv"));
        ASSERT_EQ(outings(program).size(), 2u);
        const auto laps = testing::laps_of(program, outings(program)[0]);
        ASSERT_GE(laps.size(), 3u);
        ASSERT_TRUE(program.click_node(testing::lap_row(program, laps[1])));
        ASSERT_TRUE(program.click_node(testing::lap_row(program, laps[2])));
        ASSERT_EQ(testing::selection(program).entries.size(), 2u);
        workspace = testing::kept_workspace(program);
    }  // the window is closed
    second_csv = write_loop_csv(home.root.path(), "Velocity", "again.csv");

    RoadProgram second(home, {}, ServicesStart::before_the_workspace);
    ASSERT_TRUE(second.settle_until([&] { return second.shows_text("Configure Channels"); }));
    ASSERT_TRUE(testing::close_dialogs_by_escape(second));
    const auto told = [&] {
        const auto texts = second.drawn_texts();
        return std::ranges::any_of(texts, [](const std::string& text) {
            return text.find("Failed to import") != std::string::npos;
        });
    };
    ASSERT_TRUE(second.settle_until([&] { return told() && outings(second).size() == 1; }))
        << "the person is told why the second did not load, and the first is listed";
    // Long before the restore would give up waiting for the second outing.
    EXPECT_EQ(testing::selection(second).entries.size(), 2u) << "the first outing's laps";
    second.screenshot("worker_read_csv_left_unconfigured_at_restore");
    const application::Json restored = testing::kept_workspace(second);
    for (const char* part : {"outings", "laps", "track"})
        EXPECT_EQ(restored[part], workspace[part]) << part;
}

}  // namespace
}  // namespace kelvanor::desk
