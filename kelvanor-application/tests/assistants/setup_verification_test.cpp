/*
 * Checks verify_client_installation, which takes a client's listing, finds the installed copy it
 * points to and compares that copy with the expected files. InstalledCopy puts two small files on
 * disk and supplies a matching listing entry; the tests then spoil the entry or the files and
 * compare the message. Changes on disk add up within a test, so the cases that need an intact copy
 * come first.
 */
#include "kelvanor-application/assistants/setup_verification.hpp"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <fstream>

namespace kelvanor::application {
namespace {

namespace fs = std::filesystem;

// Holds the expected files and a folder with the same files written out, which is deleted at the
// end of the scope.
struct InstalledCopy {
    InstalledCopy() {
        std::string pattern = (fs::temp_directory_path() / "installed-copy-XXXXXX").string();
        EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        for (const PluginFile& file : files) {
            fs::create_directories((folder / file.path).parent_path());
            std::ofstream(folder / file.path, std::ios::binary) << file.contents;
        }
    }
    ~InstalledCopy() {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    // A listing entry that passes for Claude as it stands. Each call builds a new one, so a test
    // can alter its entry without touching the others.
    Json entry(const char* scope = "user") const {
        return Json{{"id", "kelvanor@kelvanor"},
                    {"scope", scope},
                    {"enabled", true},
                    {"installPath", folder.string()}};
    }
    // Initialised before the constructor's body runs, which is why the loop there can already
    // write these files out. Their order also decides which problem is reported first.
    std::vector<PluginFile> files = {{".mcp.json", "{}"}, {"skills/kelvanor/SKILL.md", "text"}};
    fs::path folder;
};

// Success becomes an empty string, so one comparison covers both outcomes.
std::string message(const std::expected<void, ApplicationError>& checked) {
    return checked ? std::string() : checked.error().message;
}

std::string unfinished(const char* client, const std::string& reason) {
    return std::string(client) + " did not finish updating Kelvanor: " + reason +
           ". Try Repair or update again.";
}

TEST(SetupVerification, TheListedCopyMustBeEnabledWhereTheClientSaysAndEqualByteForByte) {
    InstalledCopy copy;
    const auto verify = [&](const Json& listing, PluginClient client = PluginClient::Claude,
                            const std::string& output = "") {
        return message(verify_client_installation(client, listing, output, copy.files));
    };
    EXPECT_EQ(verify(Json::array({copy.entry()})), "");
    EXPECT_EQ(verify(Json::array({copy.entry("project")})),
              unfinished("Claude Code", "the plugin is not installed"));
    // The same "project" scope that Claude's check turns down is accepted here. This listing also
    // differs in shape: the entries sit under "installed" and the location is called
    // installedPath.
    Json codex = copy.entry("project");
    codex.erase("installPath");
    codex["installedPath"] = copy.folder.string();
    EXPECT_EQ(verify(Json{{"installed", Json::array({codex})}}, PluginClient::ChatGpt), "");

    Json disabled = copy.entry();
    // A missing flag counts as disabled, not as enabled by default.
    disabled.erase("enabled");
    EXPECT_EQ(verify(Json::array({disabled})), unfinished("Claude Code", "the plugin is disabled"));

    Json numeric = copy.entry();
    // A location of the wrong type is not skipped in favour of the other key, although
    // installedPath holds a good path here.
    numeric["installPath"] = 3;
    numeric["installedPath"] = copy.folder.string();
    EXPECT_EQ(verify(Json::array({numeric})),
              unfinished("Claude Code", "the client did not report its installed location"));
    Json relative = copy.entry();
    relative["installPath"] = "plugins/kelvanor";
    EXPECT_EQ(verify(Json::array({relative})),
              unfinished("Claude Code", "the client did not report its installed location"));
    // When the entry gives no location, the one in the client's JSON output is used.
    Json from_output = copy.entry();
    from_output.erase("installPath");
    EXPECT_EQ(verify(Json::array({from_output}), PluginClient::Claude,
                     Json{{"installedPath", copy.folder.string()}}.dump()),
              "");

    // "texT" is as long as "text", so a comparison by size would not notice the difference.
    std::ofstream(copy.folder / "skills/kelvanor/SKILL.md", std::ios::binary) << "texT";
    EXPECT_EQ(verify(Json::array({copy.entry()})),
              unfinished("Claude Code",
                         "skills/kelvanor/SKILL.md still differs from this Kelvanor installation"));
    fs::remove(copy.folder / ".mcp.json");
    // The skill file still differs, but .mcp.json comes first in the list and the check stops at
    // the first problem.
    EXPECT_EQ(verify(Json::array({copy.entry()}), PluginClient::ChatGpt),
              unfinished("Codex", ".mcp.json is missing"));
}

// A file the system cannot read fails with the system's own text, without the verification
// wording: the person is told what went wrong rather than asked to update again.
TEST(SetupVerification, AFileTheSystemCannotReadFailsWithTheSystemsText) {
    InstalledCopy copy;
    // A folder under the file's name exists, so it is not reported as missing; reading it is what
    // fails.
    fs::remove(copy.folder / ".mcp.json");
    fs::create_directory(copy.folder / ".mcp.json");
    const auto checked = verify_client_installation(PluginClient::Claude,
                                                    Json::array({copy.entry()}), "", copy.files);
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().code, ErrorCode::unavailable);
    EXPECT_EQ(checked.error().message, std::make_error_code(std::errc::is_a_directory).message());
#ifdef __linux__
    // This process's memory reads as an empty file whose first read fails, also for root.
    Json memory = copy.entry();
    // The expected file is called mem and has empty contents, so a reader that took the failed
    // read for an empty file would report a match.
    memory["installPath"] = "/proc/self";
    const auto unread =
        verify_client_installation(PluginClient::Claude, Json::array({memory}), "", {{"mem", ""}});
    ASSERT_FALSE(unread);
    EXPECT_EQ(unread.error().code, ErrorCode::unavailable);
    EXPECT_EQ(unread.error().message, std::make_error_code(std::errc::io_error).message());
#endif
}

}  // namespace
}  // namespace kelvanor::application
