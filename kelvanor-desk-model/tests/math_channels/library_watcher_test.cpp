#include "kelvanor-desk-model/math_channels/library_watcher.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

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

}  // namespace
}  // namespace kelvanor::desk
