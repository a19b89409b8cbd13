/*
 * Runs the code that keeps plugin folders on disk against real files: writing only on change,
 * copying the MCP server to a stable place, writing a marketplace with its plugin, and refreshing
 * a plugin already there. ScratchFolder supplies a folder that is deleted afterwards, and
 * Installation lays out a small program and server inside it. The refresh test is one sequence in
 * which each step works on the launcher the previous steps left, so its order matters.
 */
#include "kelvanor-application/assistants/plugin_folders.hpp"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace kelvanor::application {
namespace {

namespace fs = std::filesystem;

// Owns a fresh folder and deletes it with its contents at the end of the scope, also when an
// ASSERT returns from the test early.
struct ScratchFolder {
    ScratchFolder() {
        std::string pattern = (fs::temp_directory_path() / "plugin-folders-XXXXXX").string();
        // mkdtemp replaces the six X characters in place, so it needs the writable buffer from
        // data(); afterwards pattern holds the real folder name.
        EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
        path = pattern;
    }
    ~ScratchFolder() {
        // With an error code remove_all reports filesystem errors instead of throwing them, and an
        // exception leaving a destructor would end the test program.
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    fs::path path;
};

// An empty file and one that cannot be opened both read as an empty string.
std::string read(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Makes missing parent folders and replaces earlier contents. The unnamed stream closes within the
// statement, so the next call sees the new bytes.
void write(const fs::path& path, std::string_view bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// An installed layout: <scratch>/install/Kelvanor-1/current/{kelvanor_desk,kelvanor_mcp}.
struct Installation {
    explicit Installation(const fs::path& scratch)
        : folder(scratch / "install" / "Kelvanor-1" / "current"),
          program(folder / "kelvanor_desk"),
          runtime(scratch / "runtime"),
          root(scratch / "assistants" / "claude") {
        write(program, "desk");
        write(folder / "kelvanor_mcp", "mcp server v1");
    }
    // The initialiser of program uses folder, and members are initialised in the order they are
    // declared, so folder has to stay first.
    fs::path folder;
    fs::path program;
    // The constructor creates neither runtime nor root. Tests rely on that to see what the code
    // under test makes by itself.
    fs::path runtime;
    fs::path root;
};

TEST(PluginFolders, WritingTheSameBytesAgainTouchesNothing) {
    ScratchFolder scratch;
    const fs::path target = scratch.path / "a" / "b" / ".mcp.json";
    ASSERT_TRUE(write_if_changed(target, "one"));
    EXPECT_EQ(read(target), "one");
    const auto written = fs::last_write_time(target);
    // Setting the time back an hour makes a rewrite visible even where file times are coarse,
    // since a second write within the same tick could otherwise go unnoticed.
    fs::last_write_time(target, written - std::chrono::hours(1));
    ASSERT_TRUE(write_if_changed(target, "one"));
    EXPECT_EQ(fs::last_write_time(target), written - std::chrono::hours(1));
    ASSERT_TRUE(write_if_changed(target, "two"));
    EXPECT_EQ(read(target), "two");
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(target.parent_path()), {}), 1);
}

// A file that cannot be read or written stops the step with the system's own reason.
TEST(PluginFolders, AFileThatCannotBeReadOrWrittenGivesTheSystemsReason) {
    ScratchFolder scratch;
    // Takes any expected type through auto, as the steps below return different values. The
    // message must be the plain system text for the code, with nothing added around it.
    const auto expect_unavailable = [](const auto& outcome, int code, const char* step) {
        ASSERT_FALSE(outcome) << step;
        EXPECT_EQ(outcome.error().code, ErrorCode::unavailable) << step;
        EXPECT_EQ(outcome.error().message, std::strerror(code)) << step;
    };
    // The name itself fits, but its temporary file's longer name does not.
    const fs::path long_name = scratch.path / (std::string(250, 'n') + ".json");
    // 250 letters and the five characters of .json make 255 bytes, the usual longest file name on
    // Linux, so any longer temporary name fails.
    expect_unavailable(write_if_changed(long_name, "{}"), ENAMETOOLONG, "write");
    // Installation has not been set up yet, so the scratch folder is empty unless the failed write
    // left something.
    EXPECT_EQ(std::distance(fs::directory_iterator(scratch.path), {}), 0);

    // A folder where the program's MCP server should be.
    Installation install(scratch.path);
    // The file has to go first, as a folder cannot be created under a name that is taken.
    fs::remove(install.folder / "kelvanor_mcp");
    fs::create_directory(install.folder / "kelvanor_mcp");
    expect_unavailable(stable_mcp_server_copy(install.program, install.runtime), EISDIR,
                       "server copy");

    // A folder where the plugin's launcher should be.
    fs::create_directories(install.root / "plugins" / "kelvanor" / ".mcp.json");
    expect_unavailable(refresh_assistant_plugins(install.root, PluginClient::Claude,
                                                 install.program, install.runtime),
                       EISDIR, "refresh");
}

TEST(PluginFolders, TheInstallationIsNamedByTheFolderAboveCurrent) {
    // The name comes from the text of the path, as none of these files is created here. The parent
    // must be exactly "current", in lower case; then the folder above it is the name, and
    // otherwise there is none.
    EXPECT_EQ(installation_folder_name("/opt/Kelvanor-1/current/kelvanor_desk"), "Kelvanor-1");
    EXPECT_FALSE(installation_folder_name("/opt/Kelvanor-1/build/kelvanor_desk"));
    EXPECT_FALSE(installation_folder_name("/opt/Kelvanor-1/Current/kelvanor_desk"));
}

TEST(PluginFolders, AProgramOutsideAnInstallationLaunchesItsOwnServer) {
    ScratchFolder scratch;
    const fs::path program = scratch.path / "build" / "kelvanor_desk";
    auto server = stable_mcp_server_copy(program, scratch.path / "runtime");
    ASSERT_TRUE(server);
    // The parent folder is "build", so the answer is the server beside the program. That file does
    // not exist here, which shows that the path is returned without reading it.
    EXPECT_EQ(*server, scratch.path / "build" / "kelvanor_mcp");
    EXPECT_FALSE(fs::exists(scratch.path / "runtime"));
}

TEST(PluginFolders, TheStableServerCopyFollowsTheInstallationAndClearsOldCopies) {
    ScratchFolder scratch;
    Installation install(scratch.path);
    // Gives the source a mode that a newly written file would not normally have, so the later
    // check shows that permissions are carried over to the copy.
    fs::permissions(install.folder / "kelvanor_mcp", fs::perms::owner_all);
    auto copy = stable_mcp_server_copy(install.program, install.runtime);
    ASSERT_TRUE(copy) << copy.error().message;
    // The installation's name becomes a folder under runtime, which keeps the copies of
    // differently named installations apart.
    EXPECT_EQ(*copy, install.runtime / "Kelvanor-1" / "kelvanor_mcp");
    EXPECT_EQ(read(*copy), "mcp server v1");
    EXPECT_EQ(fs::status(*copy).permissions(), fs::perms::owner_all);

    // Unchanged: no copy is moved aside, but a leftover one is deleted.
    write(copy->parent_path() / "kelvanor_mcp.leftover.old", "x");
    ASSERT_TRUE(stable_mcp_server_copy(install.program, install.runtime));
    EXPECT_EQ(std::distance(fs::directory_iterator(copy->parent_path()), {}), 1);

    // An update replaces the copy; the superseded one does not stay behind.
    write(install.folder / "kelvanor_mcp", "mcp server v2");
    // Both server texts are 13 bytes long, so a comparison of sizes alone would miss this update.
    ASSERT_TRUE(stable_mcp_server_copy(install.program, install.runtime));
    EXPECT_EQ(read(*copy), "mcp server v2");
    EXPECT_EQ(std::distance(fs::directory_iterator(copy->parent_path()), {}), 1);
}

TEST(PluginFolders, TheMarketplaceNamesThePluginAtItsPackageVersion) {
    ScratchFolder scratch;
    Installation install(scratch.path);
    ASSERT_TRUE(write_assistant_plugins(install.root, PluginClient::Claude,
                                        install.folder / "kelvanor_mcp", install.program,
                                        Json::array({"capability"})));
    const Json marketplace = Json::parse(read(install.root / ".claude-plugin/marketplace.json"));
    const Json manifest =
        Json::parse(read(install.root / "plugins/kelvanor/.claude-plugin/plugin.json"));
    EXPECT_EQ(marketplace["name"], "kelvanor");
    EXPECT_EQ(marketplace["plugins"][0]["source"], "./plugins/kelvanor");
    // The marketplace repeats the version of the plugin's own manifest, so the two files have to
    // be written from the same bundle.
    EXPECT_EQ(marketplace["plugins"][0]["version"], manifest["version"]);

    const fs::path codex = scratch.path / "assistants" / "chatgpt";
    ASSERT_TRUE(write_assistant_plugins(codex, PluginClient::ChatGpt,
                                        install.folder / "kelvanor_mcp", install.program,
                                        Json::array()));
    const Json agents = Json::parse(read(codex / ".agents/plugins/marketplace.json"));
    // For this client the source is an object with a path, where the Claude marketplace has a
    // plain string.
    EXPECT_EQ(agents["plugins"][0]["source"]["path"], "./plugins/kelvanor");
    EXPECT_EQ(agents["plugins"][0]["policy"]["installation"], "AVAILABLE");
    EXPECT_TRUE(fs::exists(codex / "plugins/kelvanor/mcp.json"));
}

TEST(PluginFolders, ARefreshRewritesOnlyFoldersThatLaunchThisInstallation) {
    ScratchFolder scratch;
    Installation install(scratch.path);
    // No launcher yet: nothing to refresh, nothing made.
    auto none = refresh_assistant_plugins(install.root, PluginClient::Claude, install.program,
                                          install.runtime);
    ASSERT_TRUE(none);
    // The result has two layers: the call succeeded, and the value inside says whether a folder
    // was rewritten. Having nothing to refresh is false, not an error.
    EXPECT_FALSE(*none);
    EXPECT_FALSE(fs::exists(install.root));

    // This launcher starts the server inside the installation and carries one capability, so the
    // refresh below has two visible things to change.
    ASSERT_TRUE(write_assistant_plugins(install.root, PluginClient::Claude,
                                        install.folder / "kelvanor_mcp", install.program,
                                        Json::array({"capability"})));
    auto ours = refresh_assistant_plugins(install.root, PluginClient::Claude, install.program,
                                          install.runtime);
    ASSERT_TRUE(ours) << ours.error().message;
    EXPECT_TRUE(*ours);
    const fs::path plugin = install.root / "plugins" / "kelvanor";
    // The refresh writes an empty capability list over the one entry from before.
    EXPECT_EQ(read(plugin / "skills/kelvanor/references/capabilities.json"), "[]");
    const Json launcher = Json::parse(read(plugin / ".mcp.json"));
    EXPECT_EQ(launcher["mcpServers"]["kelvanor"]["command"],
              (install.runtime / "Kelvanor-1" / "kelvanor_mcp").string());
    // The stable copy is ours too.
    EXPECT_TRUE(*refresh_assistant_plugins(install.root, PluginClient::Claude, install.program,
                                           install.runtime));

    // Another program's launcher is left as it is.
    const fs::path other = scratch.path / "other" / "current" / "kelvanor_desk";
    // The other program also lies in a "current" folder, so it counts as an installation; it is
    // passed over because the launcher does not start its server.
    auto theirs =
        refresh_assistant_plugins(install.root, PluginClient::Claude, other, install.runtime);
    ASSERT_TRUE(theirs);
    EXPECT_FALSE(*theirs);

    // One byte over the limit. The spaces would not parse either, so getting the limit error shows
    // that size is judged before content.
    write(plugin / ".mcp.json", std::string(plugin_launcher_limit_bytes + 1, ' '));
    auto large = refresh_assistant_plugins(install.root, PluginClient::Claude, install.program,
                                           install.runtime);
    ASSERT_FALSE(large);
    EXPECT_EQ(large.error().code, ErrorCode::limit_exceeded);
    EXPECT_EQ(large.error().message, "The generated client launcher is too large.");

    // A launcher that does not parse is refused with the parser's own words and left as it is.
    write(plugin / ".mcp.json", "{\"mcpServers\": }");
    auto unparsable = refresh_assistant_plugins(install.root, PluginClient::Claude, install.program,
                                                install.runtime);
    ASSERT_FALSE(unparsable);
    EXPECT_EQ(unparsable.error().code, ErrorCode::internal);
    // The closing brace stands where a value should be: the brace, the quoted key, the colon and
    // the space take 15 columns, so it is the 16th.
    EXPECT_EQ(unparsable.error().message, "invalid value at line 1 column 16");
    EXPECT_EQ(read(plugin / ".mcp.json"), "{\"mcpServers\": }");
}

}  // namespace
}  // namespace kelvanor::application
