#include "kelvanor-application/assistants/client_commands.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>

#include "kelvanor-platform/os_error.hpp"

namespace kelvanor::application {
namespace {

namespace fs = std::filesystem;

// The shell is named by its absolute path, so these scripts do not depend on a search of the PATH.
// Without limits given, the defaults of ClientCommandLimits apply.
std::expected<std::string, ApplicationError> shell(const std::string& script,
                                                   ClientCommandLimits limits = {}) {
    return run_client_command("/bin/sh", {"-c", script}, limits);
}

TEST(ClientCommands, ACommandAnswersItsOutputOrWhyItFailed) {
    // The output is returned as written, with its final newline.
    EXPECT_EQ(shell("echo listed").value_or("?"), "listed\n");
    struct Case {
        const char* name;
        std::string script;
        ErrorCode code;
        std::string message;
    };
    // A failing command is explained by its standard error, or by its standard output when the
    // other is empty. The text is cut to 2,048 bytes, so 5,000 x's leave 2,048. Octal 377 is the
    // byte 0xFF, which is not valid UTF-8: in a failure text it is replaced by U+FFFD (EF BF BD),
    // but in the output of a command that succeeds it is an error. Backslashes are doubled so that
    // printf and tr in the shell read the escapes, not the C++ compiler.
    const Case cases[] = {
        {"a word on standard output", "printf nope; exit 1", ErrorCode::unavailable,
         "Client setup failed: nope"},
        {"standard error first", "printf out; printf err >&2; exit 3", ErrorCode::unavailable,
         "Client setup failed: err"},
        {"a long failure", "head -c 5000 /dev/zero | tr '\\0' x >&2; exit 1",
         ErrorCode::unavailable, "Client setup failed: " + std::string(2048, 'x')},
        {"invalid UTF-8 in a failure", "printf 'a\\377b' >&2; exit 1", ErrorCode::unavailable,
         "Client setup failed: a\xEF\xBF\xBD"
         "b"},
        {"output that is not UTF-8", "printf '\\377'", ErrorCode::unavailable,
         "The client's output is not valid UTF-8."},
    };
    for (const Case& c : cases) {
        const auto answer = shell(c.script);
        ASSERT_FALSE(answer) << c.name;
        EXPECT_EQ(answer.error().code, c.code) << c.name;
        EXPECT_EQ(answer.error().message, c.message) << c.name;
    }
    // A program that cannot be started is reported as an error value too, not as an exception.
    const auto missing = run_client_command("/nonexistent/claude", {});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, ErrorCode::unavailable);
}

TEST(ClientCommands, OutputIsBoundedAndAClientThatHangsIsStopped) {
    // The limit is inclusive: 100 bytes are returned and the 101st makes the whole answer an
    // error, not a shortened output.
    const ClientCommandLimits small{.deadline = std::chrono::milliseconds(2000),
                                    .stream_limit_bytes = 100};
    EXPECT_EQ(shell("head -c 100 /dev/zero | tr '\\0' x", small).value_or("?").size(), 100u);
    const auto over = shell("head -c 101 /dev/zero | tr '\\0' x", small);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().code, ErrorCode::limit_exceeded);
    EXPECT_EQ(over.error().message, "The client returned excessive setup output.");

    // The script would sleep for 30 seconds, so an answer of busy can only come from the deadline
    // of 300 ms.
    const ClientCommandLimits quick{.deadline = std::chrono::milliseconds(300),
                                    .stream_limit_bytes = 100};
    const auto hung = shell("sleep 30", quick);
    ASSERT_FALSE(hung);
    EXPECT_EQ(hung.error().code, ErrorCode::busy);
    EXPECT_EQ(hung.error().retry_after_ms, 250u);
    EXPECT_EQ(hung.error().message,
              "Client setup timed out. Its process was stopped; retry when the client is ready.");
    // Past the limit a stream is no longer read, but it is not closed under the client either:
    // one that writes on blocks on its full pipe until the deadline stops it.
    const auto flooding = shell("yes", quick);
    // The code is busy and not limit_exceeded, although far more than 100 bytes were written,
    // because this client never exits by itself. The one that wrote 101 bytes did, and got the
    // size error.
    ASSERT_FALSE(flooding);
    EXPECT_EQ(flooding.error().code, ErrorCode::busy);
    EXPECT_EQ(flooding.error().retry_after_ms, 250u);
}

// With SIGCHLD ignored the kernel reaps an exited child itself, so waiting for it fails.
struct ChildrenReapedByTheKernel {
    ChildrenReapedByTheKernel() {
        // Empty braces zero the whole structure, so no flags are set and no field is left
        // undefined.
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGCHLD, &ignore, &previous);
    }
    // The former handling must come back, or later tests in this process could not collect their
    // children either.
    ~ChildrenReapedByTheKernel() { ::sigaction(SIGCHLD, &previous, nullptr); }
    // The word struct is required, because POSIX also has a function called sigaction.
    struct sigaction previous {};
};

TEST(ClientCommands, AnExitThatCannotBeCollectedIsNoSuccess) {
    const ClientCommandLimits small{.deadline = std::chrono::milliseconds(5000),
                                    .stream_limit_bytes = 100};
    const ChildrenReapedByTheKernel reaped;
    // The command prints its line and succeeds, but its exit code is lost. The output alone must
    // not count as success, so the error of the failed wait is returned.
    const auto answer = shell("echo listed");
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().code, ErrorCode::unavailable);
    EXPECT_EQ(answer.error().message, platform::os_error(ECHILD).message);
    // Excessive output is told before the wait.
    const auto over = shell("head -c 101 /dev/zero | tr '\\0' x", small);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().code, ErrorCode::limit_exceeded);
}

// A PATH of its own for the test, each folder holding a `claude` that exits with its code.
class ClientsOnThePath {
  public:
    // Makes one folder per exit code, in the order given, so an index into the codes is also the
    // position on the PATH.
    explicit ClientsOnThePath(const std::vector<int>& exit_codes) {
        std::string pattern = (fs::temp_directory_path() / "client-path-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        root_ = pattern;
        std::string path;
        for (std::size_t i = 0; i < exit_codes.size(); ++i) {
            const fs::path folder = root_ / ("bin" + std::to_string(i));
            fs::create_directories(folder);
            programs_.push_back(folder / "claude");
            // The file is closed at the end of this statement, which matters because Linux refuses
            // to execute a file that is still open for writing. The script names /bin/sh in full
            // and uses only commands built into the shell, so it runs although the PATH holds no
            // system folders.
            std::ofstream(programs_.back())
                << "#!/bin/sh\necho usage\nexit " << exit_codes[i] << "\n";
            // A file made by a stream is not executable, so the permission is added here.
            fs::permissions(programs_.back(), fs::perms::owner_all);
            // The colon goes between folders only, since an empty element in PATH stands for the
            // current directory.
            path += (i ? ":" : "") + folder.string();
        }
        saved_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
        // HOME is replaced as well as PATH, so a client installed under the user's real home
        // cannot take part in the search.
        saved_home_ = std::getenv("HOME") ? std::getenv("HOME") : "";
        ::setenv("PATH", path.c_str(), 1);
        ::setenv("HOME", (root_ / "home").c_str(), 1);
    }
    ~ClientsOnThePath() {
        ::setenv("PATH", saved_path_.c_str(), 1);
        ::setenv("HOME", saved_home_.c_str(), 1);
        // An exception leaving a destructor would end the program, so errors while deleting are
        // dropped.
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    const fs::path& program(std::size_t i) const { return programs_.at(i); }

  private:
    fs::path root_;
    std::vector<fs::path> programs_;
    std::string saved_path_;
    std::string saved_home_;
};

TEST(ClientCommands, TheFirstCandidateThatAnswersIsTheClientHoweverFarDownThePath) {
    {
        // Five candidates fail before the sixth, at index 5, answers. The seventh would answer too
        // but comes later, so it is not chosen.
        const ClientsOnThePath path({1, 1, 1, 1, 1, 0, 0});
        EXPECT_EQ(find_client_executable(PluginClient::Claude), path.program(5));
    }
    {
        // A claude that exists but exits with an error is no client, so the search ends with
        // nothing.
        const ClientsOnThePath path({1, 1});
        EXPECT_EQ(find_client_executable(PluginClient::Claude), std::nullopt);
    }
}

// A listing that is not JSON is told with the JSON reader's own account of where it failed:
// alone for the plugins, after its prefix for the marketplaces.
TEST(ClientCommands, AListingThatIsNotJsonIsToldWithTheReadersAccount) {
    const ClientsOnThePath path({0});  // a client that answers "usage" to every command
    std::string reader;
    try {
        // The expected text comes from the parser itself, so the test does not depend on its exact
        // wording. The input must equal what the script prints, newline included, because the
        // message describes where reading failed.
        const Json never = Json::parse("usage\n");
        FAIL() << never.dump();
    } catch (const Json::parse_error& error) {
        reader = error.what();
    }
    const auto plugins = list_client_plugins(path.program(0));
    ASSERT_FALSE(plugins);
    EXPECT_EQ(plugins.error().code, ErrorCode::unavailable);
    EXPECT_EQ(plugins.error().message, reader);
    // The expected error arises while the marketplaces are inspected, so neither the folder nor
    // the empty bundle has to be real.
    const auto installed =
        install_client_plugin(PluginClient::Claude, path.program(0), "/nonexistent/kelvanor", {});
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error().code, ErrorCode::unavailable);
    EXPECT_EQ(installed.error().message, "Cannot inspect client marketplaces: " + reader);
}

TEST(ClientCommands, ListingsAreReadAsTheClientsWriteThem) {
    struct Case {
        const char* name;
        Json listing;
        bool listed;
    };
    // An entry counts only with the full id, and only in a top-level array or under "installed".
    // Its own "installed": false overrules the id. When "pluginId" is present it is used even if
    // it is a number, so the matching "id" beside it no longer helps. Entries under "available"
    // can be installed but are not.
    const Case cases[] = {
        {"an array entry by id", Json::parse(R"([{"id":"kelvanor@kelvanor"}])"), true},
        {"installed false",
         Json::parse(R"({"installed":[{"pluginId":"kelvanor@kelvanor","installed":false}]})"),
         false},
        {"installed entries",
         Json::parse(
             R"({"installed":[{"pluginId":"kelvanor@kelvanor","installed":true}],"available":[]})"),
         true},
        {"a numeric plugin id hides the id",
         Json::parse(R"([{"pluginId":7,"id":"kelvanor@kelvanor"}])"), false},
        {"under another key", Json::parse(R"({"available":[{"id":"kelvanor@kelvanor"}]})"), false},
        {"another plugin", Json::parse(R"([{"id":"other@kelvanor"}])"), false},
        {"not a listing", Json("kelvanor@kelvanor"), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(plugin_is_listed(c.listing), c.listed) << c.name;
    }
}

TEST(ClientCommands, TheMarketplaceIsFoundByNameAndMatchedByItsFolder) {
    const Json marketplaces = Json::parse(
        R"({"marketplaces":[{"name":"other","root":"/x"},{"name":"kelvanor","marketplaceSource":{"source":"/home/u/.local/share/Kelvanor/assistants/chatgpt/"}}]})");
    const Json* entry = find_named_entry(marketplaces, "kelvanor");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ((*entry)["name"], "kelvanor");
    // The path is found inside the nested source object, and its trailing slash makes no
    // difference. The folder of the other client differs in the last part only and must not match.
    EXPECT_TRUE(json_mentions_path(*entry, "/home/u/.local/share/Kelvanor/assistants/chatgpt"));
    EXPECT_FALSE(json_mentions_path(*entry, "/home/u/.local/share/Kelvanor/assistants/claude"));
    // A listing may also be an object keyed by name. Then the value under the key is the entry,
    // and it need not repeat the name.
    EXPECT_EQ(find_named_entry(Json::parse(R"({"kelvanor":{"path":"/p"}})"), "kelvanor")->dump(),
              R"({"path":"/p"})");
    // In an array only an object with a matching "name" counts: the number, the bare string
    // "kelvanor" and the object with another name are passed over.
    EXPECT_EQ(find_named_entry(Json::parse(R"([1,"kelvanor",{"name":"x"}])"), "kelvanor"), nullptr);
    // A value that is neither text nor a container mentions no path, and asking is not an error.
    EXPECT_FALSE(json_mentions_path(Json(3), "/p"));
}

}  // namespace
}  // namespace kelvanor::application
