/*
 * Checks rename_held on a file that is already open: an existing or empty target is refused, and a
 * free one takes the file.
 */
#include "kelvanor-platform/held_files.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <fstream>
#include <sstream>

namespace kelvanor::platform {
namespace {

std::string content_of(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(HeldFilesTest, ARenameNeverReplacesAFileAtTheTarget) {
    char root[] = "/tmp/kelvanor-held-XXXXXX";
    ASSERT_NE(::mkdtemp(root), nullptr);
    const std::filesystem::path folder(root);
    const auto script = folder / "a.luau";
    const auto other = folder / "b.luau";
    std::ofstream(script) << "mine";
    std::ofstream(other) << "theirs";
    auto held = open_read_no_follow(script);
    ASSERT_TRUE(held) << held.error().message;

    // A plain POSIX rename would silently replace b.luau, so both contents are checked after the
    // refusal as well as the error code.
    const auto onto_existing = rename_held(*held, script, other);
    ASSERT_FALSE(onto_existing);
    EXPECT_EQ(onto_existing.error().code, EEXIST);
    EXPECT_EQ(content_of(script), "mine");
    EXPECT_EQ(content_of(other), "theirs");

    const auto empty = rename_held(*held, script, "");
    ASSERT_FALSE(empty);
    EXPECT_EQ(empty.error().message, "cannot make an empty path absolute");

    // The same handle is used a third time: the two refusals before must leave it fit for a rename
    // that succeeds.
    ASSERT_TRUE(rename_held(*held, script, folder / "c.luau"));
    EXPECT_FALSE(std::filesystem::exists(script));
    EXPECT_EQ(content_of(folder / "c.luau"), "mine");
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace kelvanor::platform
