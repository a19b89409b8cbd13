// Files the person opens are read by the program's analysis worker: a damaged one is told in a
// notification with the worker's reason, and the window goes on to open the next file.

#include <gtest/gtest.h>

#include <fstream>

#include "road/road_program.hpp"
#include "road/road_views.hpp"

namespace kelvanor::desk {
namespace {

using testing::outings;
using testing::ProgramHome;
using testing::RoadProgram;

TEST(FilesReadByTheWorker, ADamagedFileIsToldWithTheWorkersReasonAndTheNextFileOpens) {
    ProgramHome home;
    RoadProgram program(home);
    program.start_services();
    const std::filesystem::path damaged = home.root.path() / "damaged.ibt";
    {
        std::ifstream in(testing::testdata("ibt/invalid_test_file.ibt"), std::ios::binary);
        std::ofstream out(damaged, std::ios::binary);
        out << in.rdbuf();
    }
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
    EXPECT_NE(told().find("could not be inspected"), std::string::npos) << told();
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

}  // namespace
}  // namespace kelvanor::desk
