/*
 * Writes into a temporary folder and then checks both the returned result and what is left on
 * disk. One test covers a new folder, an overwrite and a path without a folder; the other makes
 * the folder read-only to force a failure.
 */
#include "kelvanor-desk-model/util/write_file_atomically.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "support/temporary_folder.hpp"

namespace kelvanor::desk {
namespace {

std::string contents(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

TEST(WriteFileAtomically, ReplacesTheFileWholeAndLeavesNoTemporaryFile) {
    testing::TemporaryFolder folder;
    // Nothing here creates "new", so the first write succeeds only if the function makes the
    // missing folder.
    const auto target = folder.path() / "new" / "value.json";
    const auto first = write_file_atomically(target, "first");
    ASSERT_TRUE(first.has_value()) << first.error();
    ASSERT_TRUE(write_file_atomically(target, "second").has_value());
    EXPECT_EQ(contents(target), "second");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(target.parent_path()),
                            std::filesystem::directory_iterator()),
              1);
    EXPECT_EQ(write_file_atomically("value.json", "x").error(), "the file has no directory");
}

TEST(WriteFileAtomically, AFailedWriteKeepsTheOldFile) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "the superuser writes into read-only folders";
    }
    testing::TemporaryFolder folder;
    const auto target = folder.path() / "value.json";
    ASSERT_TRUE(write_file_atomically(target, "old").has_value());
    ::chmod(folder.path().c_str(), 0500);
    // EXPECT, unlike ASSERT, lets the test run on to restore the folder's mode if this write
    // unexpectedly succeeds.
    EXPECT_FALSE(write_file_atomically(target, "new").has_value());
    ::chmod(folder.path().c_str(), 0700);
    EXPECT_EQ(contents(target), "old");
}

}  // namespace
}  // namespace kelvanor::desk
