// Round trips through kelvanor_mcp to the stand-in desktop program: one
// forwarded tools/call, and tools/list of 164 published operations. The
// server takes at most 64 messages a second, so requests are paced and only
// the round trips themselves are timed.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "kelvanor-application/ipc/endpoint.hpp"
#include "kelvanor-platform/local_endpoint.hpp"
#include "kelvanor-platform/program_launch.hpp"

extern char** environ;

namespace {

constexpr int published_operations = 164;

// kelvanor_mcp with pipes on its standard streams, attached to a running stand-in.
class McpSession {
  public:
    McpSession() {
        // mkdtemp overwrites the X characters in place, so this must be a writable array.
        char pattern[] = "/tmp/kelvanor-mcp-bench-XXXXXX";
        runtime_ = ::mkdtemp(pattern);
        ::setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
        ::setenv("KELVANOR_STANDIN_BULK_OPERATIONS",
                 std::to_string(published_operations - 3).c_str(), 1);
        start_standin();
        int in[2], out[2];
        (void)::pipe2(in, O_CLOEXEC);
        (void)::pipe2(out, O_CLOEXEC);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // All four pipe ends are close-on-exec, and dup2 clears that flag on the copies. The
        // server thus keeps only descriptors 0 and 1; had it inherited in[1], it would never see
        // its input end.
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        std::string program = KELVANOR_MCP_PROGRAM, standin = KELVANOR_STANDIN_DESK;
        char* argv[] = {program.data(), const_cast<char*>("--no-start"),
                        const_cast<char*>("--application"), standin.data(), nullptr};
        posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        // With the child's ends closed here, the server's exit makes a read return 0 instead of
        // blocking.
        to_server_ = in[1];
        from_server_ = out[0];
        call(
            R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-11-25","capabilities":{},"clientInfo":{"name":"bench","version":"1"}}})");
    }

    // Closing the server's input ends its connection and lets it exit, so this must precede
    // waitpid. The output pipe stays open until then, so late writes still have a reader.
    ~McpSession() {
        ::close(to_server_);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        ::close(from_server_);
        std::filesystem::remove_all(runtime_);
    }

    // Sends one request line and reads its one answer line.
    std::size_t call(const std::string& request) {
        const std::string line = request + "\n";
        (void)::write(to_server_, line.data(), line.size());
        while (true) {
            // Answers are paired with requests by order, not by id, so only one request may be
            // outstanding. With "abc\ndef" buffered, this returns 3 and leaves "def" for the next
            // call.
            if (const auto end = buffer_.find('\n'); end != std::string::npos) {
                buffer_.erase(0, end + 1);
                return end;
            }
            char chunk[1 << 16];
            const auto got = ::read(from_server_, chunk, sizeof chunk);
            // End of file and a read error both count as an answer of 0 bytes.
            if (got <= 0) {
                return 0;
            }
            buffer_.append(chunk, static_cast<std::size_t>(got));
        }
    }

  private:
    void start_standin() {
        (void)kelvanor::platform::start_detached_program(KELVANOR_STANDIN_DESK);
        const auto endpoint = *kelvanor::application::ipc_endpoint_name(
            std::filesystem::path(KELVANOR_STANDIN_DESK).parent_path());
        for (int attempt = 0; attempt < 200; ++attempt) {
            if (auto fd = kelvanor::platform::connect_local_socket(
                    endpoint, std::chrono::milliseconds(100))) {
                ::close(*fd);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
    }

    std::filesystem::path runtime_;
    pid_t pid_ = -1;
    int to_server_ = -1;
    int from_server_ = -1;
    std::string buffer_;
};

// One request per 20 ms is at most 50 a second, below the server's limit of 64.
constexpr auto pace = std::chrono::milliseconds(20);

// Times each round trip alone and reports their median.
void run_paced(benchmark::State& state, McpSession& session, const std::string& method_and_params) {
    std::vector<double> seconds;
    int id = 1;
    std::size_t bytes = 0;
    for (auto _ : state) {
        // The caller passes bare members without outer braces, giving for example
        // {"jsonrpc":"2.0","id":1,"method":"tools/list"}. Ids start at 1 because the constructor
        // used 0.
        const auto request =
            R"({"jsonrpc":"2.0","id":)" + std::to_string(id++) + "," + method_and_params + "}";
        const auto start = std::chrono::steady_clock::now();
        bytes = session.call(request);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        // Under UseManualTime only this value counts, which keeps the pause below out of the
        // result.
        state.SetIterationTime(took.count());
        seconds.push_back(took.count());
        std::this_thread::sleep_for(pace);
    }
    std::sort(seconds.begin(), seconds.end());
    // For 200 samples this picks index 100, the upper of the two middle values. The fixed
    // iteration counts keep the vector from being empty.
    state.counters["p50_us"] = seconds[seconds.size() / 2] * 1e6;
    state.counters["answer_bytes"] = static_cast<double>(bytes);
}

void BM_ToolCallRoundTrip(benchmark::State& state) {
    McpSession session;
    run_paced(state, session,
              R"("method":"tools/call","params":{"name":"probe__echo","arguments":{"x":1}})");
}
BENCHMARK(BM_ToolCallRoundTrip)->UseManualTime()->Iterations(200)->Unit(benchmark::kMicrosecond);

// The floor under the forwarded call: the same request straight to the stand-in.
void BM_DirectIpcRoundTrip(benchmark::State& state) {
    McpSession session;  // starts the stand-in
    const auto endpoint = *kelvanor::application::ipc_endpoint_name(
        std::filesystem::path(KELVANOR_STANDIN_DESK).parent_path());
    const auto client = kelvanor::application::Uuid::random_v4();
    std::vector<double> seconds;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // Connecting is part of the timed span, since every iteration opens a new connection.
        auto fd = kelvanor::platform::connect_local_socket(endpoint, std::chrono::seconds(2));
        auto outcome = kelvanor::application::ipc_call_blocking(
            *fd, client, "feature.execute",
            kelvanor::application::Json{
                {"feature", "probe"}, {"operation", "echo"}, {"arguments", {{"x", 1}}}});
        benchmark::DoNotOptimize(outcome);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
        seconds.push_back(took.count());
        std::this_thread::sleep_for(pace);
    }
    std::sort(seconds.begin(), seconds.end());
    state.counters["p50_us"] = seconds[seconds.size() / 2] * 1e6;
}
BENCHMARK(BM_DirectIpcRoundTrip)->UseManualTime()->Iterations(200)->Unit(benchmark::kMicrosecond);

void BM_ToolListOf164(benchmark::State& state) {
    McpSession session;
    run_paced(state, session, R"("method":"tools/list")");
}
BENCHMARK(BM_ToolListOf164)->UseManualTime()->Iterations(50)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
