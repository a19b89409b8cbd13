/*
 * Runs the installer's routines for a scratch user and checks which files they leave behind.
 * ScratchUser has to be built before a routine runs, because it points HOME and the XDG variables
 * at its own folder. One test goes through set-up and then removal for the same program path; the
 * other checks which command lines count as an installer's call.
 */
#include "kelvanor-application/installation/installer_routines.hpp"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <fstream>
#include <sstream>

#include "kelvanor-application/assistants/plugin_folders.hpp"

namespace kelvanor::application {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so a missing file shows up when the text
// is searched or parsed.
std::string read(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// A user of their own: home, XDG folders and documents in a scratch folder.
struct ScratchUser {
    ScratchUser() {
        std::string pattern = (fs::temp_directory_path() / "installer-routines-XXXXXX").string();
        EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
        // mkdtemp has replaced the X characters in place, so the pattern is now the real folder
        // name. root must be set before the lines below, since data() is derived from it.
        root = pattern;
        ::setenv("HOME", (root / "home").c_str(), 1);
        ::setenv("XDG_DATA_HOME", data().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        ::setenv("XDG_DOCUMENTS_DIR", (root / "documents").c_str(), 1);
        ::unsetenv("KELVANOR_SKIP_FILE_ASSOCIATIONS");
    }
    ~ScratchUser() {
        // The overload with an error code keeps a failed removal from throwing out of the
        // destructor.
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    fs::path data() const { return root / "data"; }
    fs::path root;
};

TEST(InstallerRoutines, SetUpMakesTheTrackLibraryRegistersAndRefreshesThisInstallationsPlugins) {
    ScratchUser user;
    const fs::path program = user.root / "prefix/lib/kelvanor/kelvanor_desk";
    const fs::path assistants = user.data() / "Kelvanor/assistants";
    // The Claude plugin names this program's folder and the ChatGPT one an installation under
    // /opt/other. Both start with the same capability list, so a difference after set-up comes
    // from the refresh.
    ASSERT_TRUE(write_assistant_plugins(assistants / "claude", PluginClient::Claude,
                                        program.parent_path() / "kelvanor_mcp", program,
                                        Json::array({"capability"})));
    ASSERT_TRUE(write_assistant_plugins(assistants / "chatgpt", PluginClient::ChatGpt,
                                        "/opt/other/kelvanor_mcp", "/opt/other/kelvanor_desk",
                                        Json::array({"capability"})));
    const fs::path capabilities = "plugins/kelvanor/skills/kelvanor/references/capabilities.json";

    run_set_up_routine(program);
    EXPECT_TRUE(fs::is_directory(user.root / "documents/Kelvanor/tracks"));
    const std::string entry = read(user.data() / "applications/kelvanor.desktop");
    EXPECT_NE(entry.find("Exec=" + program.string() + " %F"), std::string::npos);
    // Set-up rewrote this installation's list to an empty array and left the other installation's
    // as it was.
    EXPECT_EQ(Json::parse(read(assistants / "claude" / capabilities)), Json::array());
    EXPECT_EQ(Json::parse(read(assistants / "chatgpt" / capabilities)),
              Json::array({"capability"}));

    run_removal_routine(program);
    // The scratch user began without these folders, so removal has to take away the folders
    // themselves and not just the files in them.
    EXPECT_FALSE(fs::exists(user.data() / "applications"));
    EXPECT_FALSE(fs::exists(user.data() / "mime"));
    EXPECT_FALSE(fs::exists(user.root / "config/mimeapps.list"));
    EXPECT_TRUE(fs::is_directory(user.root / "documents/Kelvanor/tracks"));  // the user's
}

// The position counts: --before-uninstall is a hook as the first argument but not after a
// recording's name. Cases that match do run their hook, hence the scratch user.
TEST(InstallerRoutines, OnlyTheInstallersArgumentsRunAHook) {
    ScratchUser user;
    const struct {
        std::vector<std::string> arguments;
        bool hook;
    } cases[] = {
        {{}, false},
        {{"recording.kln"}, false},
        {{"--open-url", "kelvanor://analysis?x"}, false},
        {{"recording.kln", "--before-uninstall"}, false},
        {{"--before-uninstall"}, true},
        {{"--after-update", "1.2.0"}, true},
    };
    for (const auto& c : cases) {
        // front() must not be called on an empty list, which the first case has.
        EXPECT_EQ(run_installer_hooks(c.arguments), c.hook)
            << (c.arguments.empty() ? "" : c.arguments.front());
    }
}

}  // namespace
}  // namespace kelvanor::application
