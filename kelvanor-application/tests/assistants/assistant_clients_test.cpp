// The plugin installed into and removed from the real Claude Code and Codex
// programs, in a scratch home of their own: the clients read the marketplace
// folder this program writes, list the installed plugin and drop it again.

#include <gtest/gtest.h>

#include <stdlib.h>

#include "kelvanor-application/assistants/client_commands.hpp"
#include "kelvanor-application/assistants/plugin_folders.hpp"

namespace kelvanor::application {
namespace {

namespace fs = std::filesystem;

const fs::path clients = KELVANOR_ASSISTANT_CLIENTS;

// Finds the unpacked program by its place in the client's npm package. The paths name Linux x64
// builds.
fs::path client_binary(PluginClient client) {
    if (client == PluginClient::Claude) {
        return clients / "@anthropic-ai/claude-code-linux-x64/claude";
    }
    return clients / "@openai/codex-linux-x64/vendor/x86_64-unknown-linux-musl/bin/codex";
}

// A home folder for the clients and a PATH that holds only their programs, restored afterwards.
class ScratchHome : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "assistant-home-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        home_ = pattern;
        fs::create_directories(home_ / "bin");
        for (const PluginClient client : {PluginClient::Claude, PluginClient::ChatGpt}) {
            // Without the unpacked clients the test is skipped, not failed, so a checkout that has
            // not run the setup script can still run the suite.
            if (!fs::exists(client_binary(client))) {
                GTEST_SKIP() << "the assistant clients are not unpacked: run scripts/setup";
            }
            // The link carries the command name that the search looks for, whatever the program is
            // called in its package.
            fs::create_symlink(client_binary(client), home_ / "bin" / client_command_name(client));
        }
        // The values are copied into strings before the variables change, because a pointer from
        // getenv may no longer be valid after setenv.
        saved_home_ = getenv("HOME") ? getenv("HOME") : "";
        saved_path_ = getenv("PATH") ? getenv("PATH") : "";
        setenv("HOME", home_.c_str(), 1);
        // PATH is replaced, not extended, so a client installed on the machine cannot be found in
        // place of the unpacked one.
        setenv("PATH", (home_ / "bin").c_str(), 1);
    }
    void TearDown() override {
        setenv("HOME", saved_home_.c_str(), 1);
        setenv("PATH", saved_path_.c_str(), 1);
        // With an error code remove_all does not throw, so leftovers that cannot be deleted do not
        // fail a test that passed.
        std::error_code ignored;
        fs::remove_all(home_, ignored);
    }

    // The fixture puts no file at this path or at server(). They are only handed to the functions
    // that write the plugin's files.
    fs::path program() const { return home_ / "install" / "current" / "kelvanor_desk"; }
    fs::path server() const { return home_ / "install" / "current" / "kelvanor_mcp"; }

    // Each client gets a root of its own under "assistants", so the two marketplaces do not
    // overwrite each other. A failed write is recorded and the root is still returned, so the
    // install that follows will probably fail as well.
    fs::path write_marketplace(PluginClient client) {
        const fs::path root = home_ / "assistants" / plugin_client_name(client);
        auto written = write_assistant_plugins(root, client, server(), program(), Json::array());
        EXPECT_TRUE(written) << (written ? "" : written.error().message);
        return root;
    }

    // What the marketplace folder holds, and so what the installed copy must equal.
    std::vector<PluginFile> bundle(PluginClient client) const {
        // The arguments must stay the same as in write_marketplace. With another server, program
        // or list the expected files would no longer describe what was written to disk.
        return assistant_plugin_files(client, server(), program(), Json::array()).value();
    }

    fs::path home_;
    std::string saved_home_;
    std::string saved_path_;
};

TEST_F(ScratchHome, EachClientInstallsListsAndRemovesThePlugin) {
    for (const PluginClient client : {PluginClient::Claude, PluginClient::ChatGpt}) {
        const std::string name(client_display_name(client));
        // This local hides the fixture's program(): here it is the client's executable, not this
        // application's.
        const fs::path program = home_ / "bin" / client_command_name(client);
        // The search must answer with the link in the scratch "bin" folder itself, not with the
        // package file it points to.
        ASSERT_EQ(find_client_executable(client), program);
        const fs::path root = write_marketplace(client);

        auto installed = install_client_plugin(client, program, root, bundle(client));
        ASSERT_TRUE(installed) << name << ": " << installed.error().message;
        EXPECT_FALSE(installed->needs_action) << name;
        // The client's own listing is asked as well, so the test does not rest on the installer's
        // word alone.
        auto listing = list_client_plugins(program);
        ASSERT_TRUE(listing) << name;
        EXPECT_TRUE(plugin_is_listed(*listing)) << name << ": " << listing->dump();

        // Installing again finds its own marketplace and installs afresh.
        ASSERT_TRUE(install_client_plugin(client, program, root, bundle(client))) << name;

        auto removed = remove_client_plugin(client, program);
        ASSERT_TRUE(removed) << name << ": " << removed.error().message;
        EXPECT_EQ(removed->status, RemovalStatus::Removed) << name;
        // Removing is repeatable: the second call succeeds with another status instead of failing
        // because the plugin is gone.
        auto again = remove_client_plugin(client, program);
        ASSERT_TRUE(again) << name;
        EXPECT_EQ(again->status, RemovalStatus::NothingToRemove) << name;
        EXPECT_EQ(again->message, "There was nothing to remove from " + name + ".");
    }
}

// Their folder is a full copy of ours, so the two marketplaces differ in location and not in
// content. The copy is registered first, and installing from our folder must then end in a
// conflict because the name already belongs to another folder.
TEST_F(ScratchHome, AnotherMarketplaceNamedKelvanorIsLeftAlone) {
    const fs::path ours = write_marketplace(PluginClient::Claude);
    const fs::path theirs = home_ / "elsewhere";
    fs::create_directories(theirs.parent_path());
    fs::copy(ours, theirs, fs::copy_options::recursive);
    const fs::path program = *find_client_executable(PluginClient::Claude);
    ASSERT_TRUE(
        install_client_plugin(PluginClient::Claude, program, theirs, bundle(PluginClient::Claude)));
    auto refused =
        install_client_plugin(PluginClient::Claude, program, ours, bundle(PluginClient::Claude));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, ErrorCode::conflict);
    EXPECT_EQ(refused.error().message,
              "A different marketplace is already named kelvanor. Its configuration was "
              "preserved.");
}

TEST_F(ScratchHome, WithoutTheClientTheUserIsToldWhatToInstall) {
    // The folder named here does not exist, so the search has no candidate on the PATH.
    setenv("PATH", (home_ / "nothing").c_str(), 1);
    EXPECT_FALSE(find_client_executable(PluginClient::ChatGpt).has_value());
    // The flag selects the wording: false asks the user to install the client, true reports that a
    // removal had nothing to do.
    EXPECT_EQ(missing_client_message(PluginClient::ChatGpt, false),
              "Install or update Codex, then try again.");
    EXPECT_EQ(missing_client_message(PluginClient::Claude, true),
              "Claude Code isn't installed, so there was nothing to remove.");
}

}  // namespace
}  // namespace kelvanor::application
