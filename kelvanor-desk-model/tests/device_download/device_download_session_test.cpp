/*
 * Checks the staging folder of device downloads against real files. Creating a session clears what
 * earlier sessions left under the root and makes a folder of its own, which goes when the session
 * object does. The tests plant look-alikes, links and a root with open permissions to pin what is
 * removed, what stays and what is refused.
 */
#include "kelvanor-desk-model/device_download/device_download_session.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "support/temporary_folder.hpp"

namespace kelvanor::desk {
namespace {

// A name of the accepted form: the prefix and a UUID, here with dashes.
constexpr const char* old_session = "session-0b7e3a2c-5d4f-4e1a-9c3b-2a1f0e9d8c7b";

TEST(DeviceDownloadSession, StartRemovesEarlierSessionsOnlyAndEndRemovesItsOwn) {
    testing::TemporaryFolder temporary;
    const auto root = temporary.path() / staging_root_name;
    // The nested folder and its file mean that the old session can only go by a recursive removal.
    std::filesystem::create_directories(root / old_session / "inner");
    ::chmod(root.c_str(), 0700);
    std::ofstream(root / old_session / "inner" / "outing.kln") << "x";
    // A plain file whose name has the session form, with the UUID written without dashes; it goes
    // too.
    std::ofstream(root / "session-a1b2c3d4e5f60718293a4b5c6d7e8f90") << "a session as a file";
    // The prefix alone does not make a session, so this folder has to stay.
    std::filesystem::create_directories(root / "session-not-a-uuid");
    std::ofstream(root / "keep.txt") << "other";
    std::filesystem::create_directories(temporary.path() / "outside");
    // A link with a session's name must be removed as a link, without following it to the file
    // outside.
    std::filesystem::create_directory_symlink(
        temporary.path() / "outside", root / "session-1b7e3a2c-5d4f-4e1a-9c3b-2a1f0e9d8c7b");
    std::ofstream(temporary.path() / "outside" / "precious") << "kept";

    // Declared outside the block, so the path can still be tested after the session has ended.
    std::filesystem::path own;
    {
        auto session = create_device_download_session(temporary.path());
        ASSERT_TRUE(session.has_value()) << session.error();
        own = (*session)->session();
        EXPECT_TRUE(std::filesystem::is_directory(own));
        EXPECT_TRUE(is_session_entry_name(own.filename().native()));
        EXPECT_FALSE(std::filesystem::exists(root / old_session));
        EXPECT_FALSE(std::filesystem::exists(root / "session-a1b2c3d4e5f60718293a4b5c6d7e8f90"));
        // symlink_status looks at the link itself; a plain exists would follow it and answer for
        // the target.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(
            root / "session-1b7e3a2c-5d4f-4e1a-9c3b-2a1f0e9d8c7b")));
        EXPECT_TRUE(std::filesystem::exists(temporary.path() / "outside" / "precious"));
        EXPECT_TRUE(std::filesystem::exists(root / "session-not-a-uuid"));
        EXPECT_TRUE(std::filesystem::exists(root / "keep.txt"));
    }
    // The session object went out of scope above, and its folder went with it.
    EXPECT_FALSE(std::filesystem::exists(own));
}

TEST(DeviceDownloadSession, AStagingRootThatIsALinkOrOpenToOthersIsRefused) {
    testing::TemporaryFolder temporary;
    std::filesystem::create_directories(temporary.path() / "elsewhere");
    // The root itself is the link here, unlike the linked entry inside the root in the test above.
    std::filesystem::create_directory_symlink(temporary.path() / "elsewhere",
                                              temporary.path() / staging_root_name);
    auto linked = create_device_download_session(temporary.path());
    ASSERT_FALSE(linked.has_value());
    EXPECT_EQ(linked.error(),
              "create device download session: The temporary download directory is a link.");
    // A refusal must also come before anything is written through the link.
    EXPECT_TRUE(std::filesystem::is_empty(temporary.path() / "elsewhere"));

    testing::TemporaryFolder shared;
    std::filesystem::create_directories(shared.path() / staging_root_name);
    ::chmod((shared.path() / staging_root_name).c_str(), 0777);
    // The mode 0777 lets other users write to the root, which is enough for a refusal.
    auto open_to_others = create_device_download_session(shared.path());
    ASSERT_FALSE(open_to_others.has_value());
    // Only the prefix is compared, so the rest of the message may change freely.
    EXPECT_TRUE(open_to_others.error().starts_with("create device download session: "));
}

}  // namespace
}  // namespace kelvanor::desk
