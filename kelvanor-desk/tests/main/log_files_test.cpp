/*
 * Checks how a log file is named after the program's start and how a suffix is added when that
 * name is taken.
 */
#include "kelvanor-desk/main/log_files.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include "support/temporary_folder.hpp"

namespace kelvanor::desk {
namespace {

TEST(LogFiles, TheStemIsTheStartInWholeMilliseconds) {
    // The rest is cut off, not rounded: 123,999,999 ns past the second gives 123 ms.
    const auto start =
        std::chrono::system_clock::time_point(std::chrono::nanoseconds(1'734'000'000'123'999'999));
    EXPECT_EQ(log_file_stem(start), "kelvanor-1734000000123");
}

TEST(LogFiles, AStartTakesTheFirstFreeOfOneHundredNamesAndNeverAnExistingFile) {
    testing::TemporaryFolder folder;
    // Neither subfolder is created here, so the first open has to do it.
    const auto logs = folder.path() / "state" / "logs";
    std::vector<std::filesystem::path> opened;
    // Closing the descriptor leaves the file in place, so each pass finds one more name taken.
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

}  // namespace
}  // namespace kelvanor::desk
