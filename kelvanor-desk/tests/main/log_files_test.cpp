#include "kelvanor-desk/main/log_files.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "support/temporary_folder.hpp"

namespace kelvanor::desk {
namespace {

TEST(LogFiles, TheStemIsTheStartInWholeMilliseconds) {
    const auto start =
        std::chrono::system_clock::time_point(std::chrono::nanoseconds(1'734'000'000'123'999'999));
    EXPECT_EQ(log_file_stem(start), "kelvanor-1734000000123");
}

TEST(LogFiles, AStartTakesTheFirstFreeOfOneHundredNamesAndNeverAnExistingFile) {
    testing::TemporaryFolder folder;
    const auto logs = folder.path() / "state" / "logs";
    std::vector<std::filesystem::path> opened;
    for (int i = 0; i < 100; ++i) {
        auto file = open_log_file(logs, "kelvanor-5");
        ASSERT_TRUE(file.has_value()) << i;
        ::close(file->fd);
        opened.push_back(file->path.filename());
    }
    EXPECT_EQ(opened[0], "kelvanor-5.log");
    EXPECT_EQ(opened[1], "kelvanor-5-1.log");
    EXPECT_EQ(opened[99], "kelvanor-5-99.log");
    EXPECT_FALSE(open_log_file(logs, "kelvanor-5").has_value());
}

TEST(LogFiles, PruningKeepsTheNewestRunsAndEverythingElse) {
    testing::TemporaryFolder folder;
    const auto logs = folder.path();
    for (int run = 1; run <= 25; ++run) {
        std::ofstream(logs / ("kelvanor-" + std::to_string(1000 + run) + ".log")) << run;
    }
    std::ofstream(logs / "kelvanor-1025-1.log") << "same millisecond, later start";
    std::ofstream(logs / "notes.txt") << "not a run log";
    std::ofstream(logs / "kelvanor-0001.log") << "not our name form";

    EXPECT_EQ(prune_log_files(logs, kept_log_files), 6u);
    EXPECT_TRUE(std::filesystem::exists(logs / "kelvanor-1025-1.log"));
    EXPECT_TRUE(std::filesystem::exists(logs / "kelvanor-1007.log"));
    EXPECT_FALSE(std::filesystem::exists(logs / "kelvanor-1006.log"));
    EXPECT_FALSE(std::filesystem::exists(logs / "kelvanor-1001.log"));
    EXPECT_TRUE(std::filesystem::exists(logs / "notes.txt"));
    EXPECT_TRUE(std::filesystem::exists(logs / "kelvanor-0001.log"));
    EXPECT_EQ(prune_log_files(logs, kept_log_files), 0u);
}

// A program that still runs holds its log, also through the standard error made from it: pruning
// leaves that log alone until the program has let it go.
TEST(LogFiles, PruningLeavesTheLogOfARunningProgramAlone) {
    testing::TemporaryFolder folder;
    const auto logs = folder.path();
    auto running = open_log_file(logs, "kelvanor-1000");
    ASSERT_TRUE(running.has_value());
    const int standard_error = ::dup(running->fd);
    ::close(running->fd);
    std::ofstream(logs / "kelvanor-1001.log") << "ended";

    EXPECT_EQ(prune_log_files(logs, 0), 1u);
    EXPECT_TRUE(std::filesystem::exists(running->path));
    EXPECT_FALSE(std::filesystem::exists(logs / "kelvanor-1001.log"));

    ::close(standard_error);
    EXPECT_EQ(prune_log_files(logs, 0), 1u);
    EXPECT_FALSE(std::filesystem::exists(running->path));
}

}  // namespace
}  // namespace kelvanor::desk
