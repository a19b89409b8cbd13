// A process saving workspaces is killed at random moments: afterwards every document and the
// index read whole, each as the content it had before or as one that was being saved, never a
// part of one, and no workspace is lost. The saving process is this test program itself, started
// again to run only the loop below.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <thread>

#include "kelvanor-desk-model/persistence/workspace_index.hpp"
#include "kelvanor-desk-model/persistence/workspace_writer.hpp"
#include "kelvanor-desk-model/state/workspace_file_check.hpp"
#include "kelvanor-desk-model/state/workspace_store_opening.hpp"
#include "support/temporary_folder.hpp"
#include "telemetry-lib/util/json_writer.hpp"

extern char** environ;

namespace kelvanor::desk {
namespace {

namespace fs = std::filesystem;
using application::Json;
using namespace std::chrono_literals;

constexpr const char* folder_variable = "KELVANOR_KILLED_WRITES_FOLDER";
constexpr const char* round_variable = "KELVANOR_KILLED_WRITES_ROUND";
constexpr int kills = 200;
constexpr int workspaces = 4;
// The moment of the kill, after the saving process has finished its first round.
constexpr auto longest_wait = 20ms;

std::string id_of(int workspace) {
    return std::string(32, static_cast<char>('a' + workspace));
}

// A workspace of 8 pages of 10 rows, so that a write takes long enough to be cut.
Json document_of(int workspace, long round) {
    Json pages = Json::array();
    for (int page = 0; page < 8; ++page) {
        Json rows = Json::array();
        for (int row = 0; row < 10; ++row)
            rows.push_back(Json{{"type", "plot"},
                                {"row",
                                 {{"height", 0.1},
                                  {"axes", Json::array()},
                                  {"title", "row " + std::to_string(row)},
                                  {"round", round}}}});
        pages.push_back(Json{{"name", "Page " + std::to_string(page)}, {"rows", std::move(rows)}});
    }
    return Json{{"format", "kelvanor_workspace"},
                {"version", 1},
                {"name", "W" + std::to_string(workspace)},
                {"layout", {{"pages", std::move(pages)}, {"active_page", 0}}},
                {"round", round}};
}

WorkspaceIndex index_of(long round) {
    WorkspaceIndex index{.active = id_of(0)};
    for (int workspace = 0; workspace < workspaces; ++workspace)
        index.workspaces.push_back(
            {id_of(workspace), "W" + std::to_string(workspace) + " r" + std::to_string(round)});
    return index;
}

// The document as a save in the program holds it: its pages apart from the rest of it, and each
// page's rows apart from the page.
SharedWorkspaceDocument held_apart(Json document) {
    std::vector<WorkspaceDocument::Page> pages;
    for (Json& page : document["layout"]["pages"]) {
        std::vector<PageForm::Row> rows;
        for (Json& row : page["rows"])
            rows.push_back(std::make_shared<const Json>(std::move(row)));
        page["rows"] = Json::array();
        pages.push_back(std::make_shared<const PageForm>(std::move(page), std::move(rows),
                                                         std::vector<PageForm::Row>{}));
    }
    document["layout"]["pages"] = Json::array();
    return std::make_shared<const WorkspaceDocument>(
        std::move(document), std::optional(std::move(pages)), std::monostate{});
}

void send_round(WorkspaceWriter& writer, long round) {
    for (int workspace = 0; workspace < workspaces; ++workspace)
        writer.send(SaveWorkspace{id_of(workspace), held_apart(document_of(workspace, round))});
    writer.send(SaveWorkspaceIndex{index_of(round)});
}

// The saving process: rounds of saves from the given one on, until it is killed. It tells the
// test on its standard output once the first round is on disk.
TEST(DISABLED_WorkspaceWritesKilledChild, SavesWorkspacesUntilKilled) {
    const char* folder = std::getenv(folder_variable);
    const char* first = std::getenv(round_variable);
    ASSERT_TRUE(folder != nullptr && first != nullptr);
    WorkspaceWriter writer{fs::path(folder)};
    for (long round = std::atol(first);; ++round) {
        send_round(writer, round);
        writer.flush(60s);
        if (round == std::atol(first))
            (void)!::write(STDOUT_FILENO, "r", 1);
    }
}

struct Child {
    pid_t pid = -1;
    int ready = -1;
};

Child start_child(const fs::path& folder, long round) {
    int pipe_ends[2];
    EXPECT_EQ(::pipe(pipe_ends), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry)
        environment.emplace_back(*entry);
    environment.push_back(std::string(folder_variable) + "=" + folder.string());
    environment.push_back(std::string(round_variable) + "=" + std::to_string(round));
    std::vector<char*> envp;
    for (auto& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = fs::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=DISABLED_WorkspaceWritesKilledChild.*";
    std::string disabled = "--gtest_also_run_disabled_tests";
    std::vector<char*> argv{program.data(), filter.data(), disabled.data(), nullptr};
    Child child;
    EXPECT_EQ(
        ::posix_spawn(&child.pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_ends[1]);
    child.ready = pipe_ends[0];
    return child;
}

std::string text_of(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(WorkspaceWritesKilled, EveryDocumentIsItsOldOrNewContentWhateverMomentTheWriterDiesAt) {
    testing::TemporaryFolder temporary;
    const fs::path store = temporary.path() / "workspaces";
    {
        std::vector<WorkspaceWrite> first;
        for (int workspace = 0; workspace < workspaces; ++workspace)
            first.emplace_back(SaveWorkspace{
                id_of(workspace),
                std::make_shared<const WorkspaceDocument>(document_of(workspace, 0))});
        first.emplace_back(SaveWorkspaceIndex{index_of(0)});
        apply_workspace_writes(store, first);
    }
    std::mt19937 random(20261228);
    std::uniform_int_distribution<long> wait_us(0, std::chrono::microseconds(longest_wait).count());
    std::vector<long> seen(workspaces, 0);
    long next_round = 1;
    int survived = 0;
    int cut_in_a_round = 0;
    for (int kill = 0; kill < kills; ++kill) {
        Child child = start_child(store, next_round);
        char signal_byte = 0;
        ASSERT_EQ(::read(child.ready, &signal_byte, 1), 1) << "the saving process did not start";
        std::this_thread::sleep_for(std::chrono::microseconds(wait_us(random)));
        ::kill(child.pid, SIGKILL);
        int status = 0;
        ::waitpid(child.pid, &status, 0);
        ::close(child.ready);
        ASSERT_TRUE(WIFSIGNALED(status));

        // Each document whole, no older than before, and one of the contents that were saved.
        long newest = 0;
        long oldest = next_round;
        for (int workspace = 0; workspace < workspaces; ++workspace) {
            const std::string text = text_of(workspace_file(store, id_of(workspace)));
            auto parsed = parse_workspace_document(text);
            ASSERT_TRUE(parsed.has_value()) << "kill " << kill << ": " << parsed.error().message;
            const long round = (*parsed)["round"].get<long>();
            ASSERT_GE(round, seen[workspace]) << "kill " << kill;
            ASSERT_EQ(text, telemetry::json::write_json(document_of(workspace, round)))
                << "kill " << kill;
            seen[workspace] = round;
            newest = std::max(newest, round);
            oldest = std::min(oldest, round);
        }
        auto index = read_workspace_index(text_of(store / "index.json"));
        ASSERT_TRUE(index.has_value()) << "kill " << kill << ": " << index.error();
        ASSERT_EQ(index->workspaces.size(), std::size_t{workspaces});
        // The store opens with every workspace, as the program would after the crash.
        const auto opened =
            open_workspace_store({.folder = store, .initial_document = document_of(9, 0)});
        ASSERT_EQ(opened.entries.size(), std::size_t{workspaces}) << "kill " << kill;
        ASSERT_FALSE(opened.created);
        if (oldest != newest || index->workspaces[0].name != "W0 r" + std::to_string(newest))
            ++cut_in_a_round;
        next_round = newest + 1;
        ++survived;
    }
    EXPECT_EQ(survived, kills);
    // The kills fell while a round of saves was under way, not only between rounds.
    EXPECT_GT(cut_in_a_round, 0);
    RecordProperty("kills_within_a_round", cut_in_a_round);
}

}  // namespace
}  // namespace kelvanor::desk
