/*
 * Reads what Claude Desktop keeps on disk and checks the answers built from it. Most of the work
 * is on the extension list, which each step rewrites in a scratch folder: a missing list or an
 * unusable entry counts as not installed, while broken JSON or an oversized list is an error. The
 * other tests derive the settings folder from the form of installation and find it through
 * XDG_CONFIG_HOME.
 */
#include "kelvanor-application/assistants/claude_desktop.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "support/temporary_folder.hpp"

namespace kelvanor::application {
namespace {

namespace fs = std::filesystem;

// Opening the stream truncates the file, so each call replaces the previous list, and the text is
// on disk when the call returns.
void write(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The entry is inserted as raw JSON, which lets a test use a value that is not an object. A second
// extension sits beside it, so the reader has to pick by key.
std::string record(const std::string& entry) {
    return R"({"extensions":{"other":{},"local.mcpb.kelvanor.kelvanor":)" + entry + "}}";
}

TEST(ClaudeDesktop, TheExtensionRecordIsReadOnlyWhenBothTextsAreThere) {
    const fs::path folder = testing::make_temporary_folder("claude-record");
    const fs::path list = folder / "extensions-installations.json";
    // The result has two layers: an error when the list cannot be read, and an empty optional when
    // there is no usable record. A list that does not exist belongs to the second.
    EXPECT_EQ(read_claude_extension_installation(folder).value(), std::nullopt);
    EXPECT_EQ(remove_from_claude_desktop(folder)->message,
              "There was nothing to remove from Claude Desktop.");

    write(list, record(R"({"version":"1.4.0","installedAt":"2026-12-20T10:00:00Z"})"));
    const auto found = read_claude_extension_installation(folder);
    ASSERT_TRUE(found && *found);
    EXPECT_EQ(**found, (ClaudeExtensionInstallation{.version = "1.4.0",
                                                    .installed_at = "2026-12-20T10:00:00Z"}));
    // With an extension on record the answer is a step for the user to take, not a finished
    // removal.
    const auto removal = remove_from_claude_desktop(folder);
    EXPECT_EQ(removal->status, RemovalStatus::ActionRequired);
    EXPECT_EQ(removal->message,
              "In Claude, open Settings > Extensions, select Kelvanor and choose Uninstall.");

    // A missing date, a version that is a number and an entry that is a bare string all read as
    // not installed, without an error.
    for (const char* entry :
         {R"({"version":"1.4.0"})", R"({"version":1,"installedAt":"t"})", R"("installed")"}) {
        write(list, record(entry));
        EXPECT_EQ(read_claude_extension_installation(folder).value(), std::nullopt) << entry;
    }
    write(list, "{not json");
    EXPECT_EQ(read_claude_extension_installation(folder).error().message,
              "Claude's extension list is unreadable. Open Claude, then retry.");

    // Exactly the limit is read; one byte more is refused.
    const std::string head = R"({"pad":")";
    const std::string tail = R"("})";
    // The head has 8 characters and the tail 2, so the padding is the limit less 10 and the whole
    // text is exactly the limit.
    const std::string exact =
        head + std::string(claude_extension_list_limit - head.size() - tail.size(), 'x') + tail;
    write(list, exact);
    EXPECT_EQ(read_claude_extension_installation(folder).value(), std::nullopt);
    // JSON allows a trailing space, so the size is the only thing that can make this text fail.
    write(list, exact + " ");
    const auto refused = read_claude_extension_installation(folder);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, ErrorCode::limit_exceeded);
    EXPECT_EQ(refused.error().message, "Claude's extension list is too large to inspect.");
    fs::remove_all(folder);
}

TEST(ClaudeDesktop, TheSettingsFolderFollowsTheInstallationsForm) {
    // Without a package family the folder lies under the first root. With one it lies in that
    // package's own folder under the second.
    EXPECT_EQ(claude_settings_folder("/r", "/l", std::nullopt).value(), fs::path("/r/Claude"));
    EXPECT_EQ(claude_settings_folder("/r", "/l", "Claude_pzs8sxrjxfjjc").value(),
              fs::path("/l/Packages/Claude_pzs8sxrjxfjjc/LocalCache/Roaming/Claude"));
    // The rows are refused for a hyphen in place of the underscore, for another prefix and for a
    // dot in the part after the underscore.
    for (const char* family : {"Claude-x", "Other_1", "Claude_a.b"}) {
        EXPECT_EQ(claude_settings_folder("/r", "/l", std::string(family)).error(),
                  "Windows returned an unsupported Claude installation. Open Claude once, then "
                  "retry.")
            << family;
    }
}

TEST(ClaudeDesktop, ItIsFoundByItsSettingsFolderInTheUsersConfiguration) {
    const fs::path folder = testing::make_temporary_folder("claude-config");
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    const std::string kept = saved ? saved : "";
    ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    // The configuration folder exists here but has no "Claude" folder in it, which counts as not
    // installed and not as an error.
    EXPECT_EQ(locate_claude_desktop().value(), std::nullopt);
    fs::create_directories(folder / "Claude");
    const auto found = locate_claude_desktop();
    ASSERT_TRUE(found && *found);
    EXPECT_EQ((*found)->settings_dir, folder / "Claude");
    EXPECT_FALSE((*found)->launch);
    // A variable that was unset is unset again, not left empty, so later tests see the environment
    // as it was.
    if (saved) {
        ::setenv("XDG_CONFIG_HOME", kept.c_str(), 1);
    } else {
        ::unsetenv("XDG_CONFIG_HOME");
    }
    fs::remove_all(folder);
}

}  // namespace
}  // namespace kelvanor::application
