#include "kelvanor-desk-model/math_channels/library_watcher.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "kelvanor-desk-model/math_channels/library_scan.hpp"
#include "support/temporary_folder.hpp"

namespace kelvanor::desk {
namespace {

namespace fs = std::filesystem;

// A missing library folder is refused as a folder that cannot be watched, not as a watcher the
// system would not give: the two are logged in different words.
TEST(LibraryWatcher, AMissingRootIsRefusedAsAFolderThatCannotBeWatched) {
    testing::TemporaryFolder folder;
    auto started = LibraryWatcher::start(folder.path() / "missing", [] {});
    ASSERT_FALSE(started);
    EXPECT_TRUE(started.error().watcher_created);
    EXPECT_FALSE(started.error().text.empty());
}

TEST(LibraryWatcher, AFileWrittenInASubFolderIsReported) {
    testing::TemporaryFolder folder;
    fs::create_directories(folder.path() / "lib");
    std::atomic<int> changes = 0;
    auto started = LibraryWatcher::start(folder.path(), [&changes] { ++changes; });
    ASSERT_TRUE(started) << started.error().text;
    std::ofstream(folder.path() / "lib" / "helpers.luau") << "return {}";
    for (int waited = 0; changes == 0 && waited < 500; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GT(changes.load(), 0);
}

// The scan never enters the kit's examples, the trash or the save state, whose lock file it
// reopens at every scan: changes there must not start another scan. A change there would be
// reported within moments; a folder made at the root afterwards still is.
TEST(LibraryWatcher, ChangesInTheFoldersTheLibraryKeepsForItselfAreNotReported) {
    testing::TemporaryFolder folder;
    fs::create_directories(folder.path() / "examples");
    fs::create_directories(folder.path() / "laps" / "Trash");
    std::atomic<int> changes = 0;
    auto started = LibraryWatcher::start(folder.path(), [&changes] { ++changes; });
    ASSERT_TRUE(started) << started.error().text;
    for (int scan = 0; scan < 3; ++scan)
        ASSERT_TRUE(list_script_library(folder.path())) << "each scan takes the library lock";
    std::ofstream(folder.path() / "examples" / "rms.luau") << "return {}";
    std::ofstream(folder.path() / "laps" / "Trash" / "old.luau") << "return {}";
    fs::create_directories(folder.path() / "examples" / "more");
    for (int waited = 0; changes == 0 && waited < 50; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(changes.load(), 0);
    fs::create_directory(folder.path() / "laps" / "more");
    for (int waited = 0; changes == 0 && waited < 500; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GT(changes.load(), 0) << "a folder made beside them is reported";
}

}  // namespace
}  // namespace kelvanor::desk
