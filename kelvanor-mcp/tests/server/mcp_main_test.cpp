#include "kelvanor-mcp/server/mcp_main.hpp"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <string>
#include <thread>

#include "kelvanor-application/ipc/endpoint.hpp"
#include "kelvanor-platform/local_endpoint.hpp"
#include "support/desk_fixture.hpp"
#include "support/ipc_peer.hpp"
#include "support/pipe_peer.hpp"

namespace kelvanor::mcp {
namespace {

using namespace std::chrono_literals;

// The names of the program's threads, counted.
std::map<std::string, int> thread_names(pid_t pid) {
    std::map<std::string, int> names;
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        ++names[name];
    }
    return names;
}

std::string listen_request(int id) {
    return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) +
           R"(,"method":"subscriptions/listen","params":{"notifications":{"toolsListChanged":true},)"
           R"("_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28",)"
           R"("io.modelcontextprotocol/clientCapabilities":{}}}})"
           "\n";
}

// The real program with its standard streams on pipes the test holds.
class McpProgram {
  public:
    McpProgram() {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input.read_fd, STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, output.write_fd, STDOUT_FILENO);
        const std::string program = testing::mcp_program_path().string();
        const std::string application = testing::standin_desk_path().string();
        char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("--no-start"),
                        const_cast<char*>("--application"), const_cast<char*>(application.c_str()),
                        nullptr};
        started = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        ::close(output.release_write());
    }
    ~McpProgram() {
        if (started) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    int finish() {
        input.close_write();
        int status = 0;
        ::waitpid(pid, &status, 0);
        started = false;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    testing::Pipe input;
    testing::Pipe output;
    testing::LineReader lines{output.read_fd};
    pid_t pid = -1;
    bool started = false;
};

void initialize(McpProgram& program) {
    testing::write_all(program.input.write_fd,
                       R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":)"
                       R"({"protocolVersion":"2025-06-18","capabilities":{},)"
                       R"("clientInfo":{"name":"test","version":"1"}}})"
                       "\n");
    ASSERT_TRUE(program.lines.next_json());
}

// Requests that stay open hold no thread of their own: with seven streams
// open (and the ping behind them, the eighth request in flight) the program runs on its two worker
// threads and four blocking threads, the reading of standard input among them, beside its main
// thread.
TEST(McpMainTest, OpenRequestsRunOnTwoWorkerThreadsAndAtMostFourBlockingThreads) {
    testing::TempRuntime runtime;
    McpProgram program;
    ASSERT_TRUE(program.started);
    initialize(program);
    for (int id = 1; id <= 7; ++id) {
        testing::write_all(program.input.write_fd, listen_request(id));
    }
    // A ping behind the open streams is still answered.
    testing::write_all(program.input.write_fd, R"({"jsonrpc":"2.0","id":9,"method":"ping"})"
                                               "\n");
    auto pong = program.lines.next_json();
    ASSERT_TRUE(pong);
    EXPECT_EQ(pong->at("id"), 9);
    auto names = thread_names(program.pid);
    EXPECT_EQ(names["mcp-worker"], 2);
    EXPECT_EQ(names["mcp-blocking"], 4);
    int threads = 0;
    for (const auto& [name, count] : names) {
        threads += count;
    }
    EXPECT_EQ(threads, 7) << "main and the runtime's six";
    for (int id = 1; id <= 7; ++id) {
        testing::write_all(program.input.write_fd,
                           R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":)"
                           R"({"requestId":)" +
                               std::to_string(id) + "}}\n");
    }
    EXPECT_EQ(program.finish(), 0);
}

// The desktop program's one feature: `hang`, a read it publishes.
const Json hanging_capabilities = Json::parse(R"([{"id": "probe", "operations": [
    {"name": "hang", "description": "Hangs.", "input_schema": {"type": "object"},
     "output_schema": {"type": "object"}, "execution": "published_read",
     "read_only": true, "requires_confirmation": false}]}])");

// While a published read waits on the desktop program, the client's next
// messages are still read: its cancellation drops the exchange at once and
// the call is never answered, and a ping behind it is.
TEST(McpMainTest, ACancelledPublishedReadIsAbandonedWhileItsExchangeWaits) {
    testing::TempRuntime runtime;
    const auto endpoint =
        application::ipc_endpoint_name(testing::standin_desk_path().parent_path());
    ASSERT_TRUE(endpoint.has_value());
    auto listener = platform::create_owner_only_listener(*endpoint);
    ASSERT_TRUE(listener.has_value()) << listener.error().message;
    // The stand-in lists its feature, takes the read and never answers it; it
    // tells whether the server let go of that connection.
    std::promise<void> read_arrived;
    std::promise<bool> read_dropped;
    // Joined however the test ends: its waits are bounded.
    std::jthread desk([&, fd = listener->fd()] {
        while (true) {
            pollfd incoming{fd, POLLIN, 0};
            if (::poll(&incoming, 1, 20'000) != 1) {
                return;
            }
            const int connection = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
            auto request = connection >= 0 ? testing::read_ipc_request(connection) : std::nullopt;
            if (request && request->method == "capabilities.list") {
                (void)testing::write_ipc_reply(connection, *request, hanging_capabilities);
                ::close(connection);
                continue;
            }
            read_arrived.set_value();
            char byte = 0;
            pollfd hangup{connection, POLLIN, 0};
            read_dropped.set_value(::poll(&hangup, 1, 20'000) == 1 &&
                                   ::read(connection, &byte, 1) == 0);
            ::close(connection);
            return;
        }
    });
    McpProgram program;
    ASSERT_TRUE(program.started);
    initialize(program);
    testing::write_all(program.input.write_fd, R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})"
                                               "\n");
    auto listed = program.lines.next_json();
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->at("result").at("tools").at(0).at("name"), "probe__hang");

    testing::write_all(
        program.input.write_fd,
        R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"probe__hang"}})"
        "\n");
    auto arrived = read_arrived.get_future();
    ASSERT_EQ(arrived.wait_for(10s), std::future_status::ready);
    testing::write_all(
        program.input.write_fd,
        R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":2}})"
        "\n"
        R"({"jsonrpc":"2.0","id":3,"method":"ping"})"
        "\n");
    auto pong = program.lines.next_json();
    EXPECT_TRUE(pong && pong->at("id") == 3) << (pong ? pong->dump() : "no answer");
    auto dropped = read_dropped.get_future();
    EXPECT_TRUE(dropped.get()) << "the server kept waiting on the cancelled read";
    desk.join();
    EXPECT_EQ(program.finish(), 0);
    for (const auto& line : program.lines.rest(1s)) {
        EXPECT_EQ(line.find(R"("id":2)"), std::string::npos) << line;
    }
}

}  // namespace
}  // namespace kelvanor::mcp
