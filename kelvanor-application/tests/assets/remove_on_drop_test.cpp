/*
 * Ties a file's life to a holder object: the file exists while the holder does, is deleted at the
 * end of its scope, and may already be gone by then.
 */
#include "kelvanor-application/assets/remove_on_drop.hpp"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <fstream>
#include <string>

namespace kelvanor::application {
namespace {

std::filesystem::path fresh_folder() {
    // mkdtemp overwrites the six X characters in place, so the pattern has to be a string that can
    // be modified.
    std::string pattern = (std::filesystem::temp_directory_path() / "remove-on-drop-XXXXXX");
    const char* made = ::mkdtemp(pattern.data());
    EXPECT_NE(made, nullptr);
    // EXPECT_NE records a failure but carries on, so a null result becomes an empty path, on which
    // the caller stops.
    return made ? std::filesystem::path(made) : std::filesystem::path();
}

TEST(RemoveOnDrop, TheFileGoesWithItsHolderAndAMissingFileIsNoError) {
    const auto folder = fresh_folder();
    ASSERT_FALSE(folder.empty());
    const auto staged = folder / "export.partial";
    std::ofstream(staged) << "half written";
    {
        const RemoveOnDrop holder(staged);
        EXPECT_EQ(holder.path(), staged);
        EXPECT_TRUE(std::filesystem::exists(staged));
    }
    EXPECT_FALSE(std::filesystem::exists(staged));
    { const RemoveOnDrop gone(staged); }  // already deleted: nothing happens
    EXPECT_TRUE(std::filesystem::exists(folder));
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace kelvanor::application
