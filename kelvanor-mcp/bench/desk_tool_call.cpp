// An MCP tool call answered by the desktop program: telemetry list_outings through kelvanor_mcp,
// measured at the official SDK client. The headline is its ratio to the same SDK call of a bare
// Node server that answers at once (echo_mcp_server.mjs), in the same run: target at most 1.3.
// The call is taken apart by timing it one layer further in each time, each IPC call on a
// connection of its own, as kelvanor_mcp makes it:
//   client      the SDK's own work: the SDK call minus the same JSON-RPC line written by hand
//   mcp_server  kelvanor_mcp's relaying: the hand-written line minus a direct IPC call
//   ipc         the desktop program's endpoint: a direct IPC call of a feature that does not
//               exist (connect, peer checks, accept, frames, admission, the refusal)
//   feature     the feature's answer: a direct list_outings call minus that refusal
//   ipc_warm    the direct list_outings call made back to back (warm caches), where the others
//               are paced 70 ms apart as an assistant's calls come
//   sdk_floor   the SDK call answered by the bare Node server: what the client and Node's pipes
//               cost however fast the server is
// The desktop program runs offscreen in a scratch home with two outings loaded; the SDK side is
// the node script desk_tool_call.mjs beside this file.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kelvanor-application/ipc/endpoint.hpp"

extern char** environ;

namespace {

using kelvanor::application::Json;
using kelvanor::application::Uuid;
using Clock = std::chrono::steady_clock;

constexpr int calls = 200;
// Below the program's 16 requests a second for one client: a refused call would be timed
// instead of the answer.
constexpr auto pace = std::chrono::milliseconds(70);

std::string testdata(const char* relative) {
    return std::string(KELVANOR_TESTDATA_DIR) + "/" + relative;
}

pid_t spawn_program(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        return -1;
    }
    return pid;
}

int wait_for(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The desktop program in a home of its own, with amg.ibt loaded twice under its own track.
class DeskSession {
  public:
    DeskSession() {
        char pattern[] = "/tmp/kb-XXXXXX";  // short: the endpoint path has a length limit
        if (::mkdtemp(pattern) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        home_ = pattern;
        ::setenv("HOME", home_.c_str(), 1);
        for (const auto& [variable, folder] :
             std::map<std::string, std::string>{{"XDG_RUNTIME_DIR", "run"},
                                                {"XDG_DATA_HOME", "data"},
                                                {"XDG_STATE_HOME", "state"},
                                                {"XDG_CONFIG_HOME", "config"},
                                                {"XDG_CACHE_HOME", "cache"}}) {
            std::filesystem::create_directories(home_ / folder);
            std::filesystem::permissions(home_ / folder, std::filesystem::perms::owner_all);
            ::setenv(variable.c_str(), (home_ / folder).c_str(), 1);
        }
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        const auto persistence = home_ / "data/Kelvanor/persistence";
        std::filesystem::create_directories(persistence);
        std::ofstream(persistence / "app-settings.json")
            << R"({"assistant_access":true,"font_size":"Medium","unit_set":"Metric","update_channel":null})";
        const std::string track = (home_ / "amg.ktrck").string();
        const std::string amg = testdata("ibt/amg.ibt");
        if (wait_for(spawn_program({KELVANOR_OUTING_TRACK, amg, track})) != 0) {
            throw std::runtime_error("the outing's track was not written");
        }
        desk_ = spawn_program({KELVANOR_DESK_PROGRAM, "--track", track, amg, amg});
        endpoint_ = *kelvanor::application::ipc_endpoint_name(
            std::filesystem::path(KELVANOR_DESK_PROGRAM).parent_path());
        wait_until_both_outings_are_listed();
    }

    ~DeskSession() {
        if (desk_ > 0) {
            ::kill(desk_, SIGTERM);
            wait_for(desk_);
        }
        std::filesystem::remove_all(home_);
    }

    kelvanor::application::Outcome execute(const char* feature) {
        return kelvanor::application::ipc_connect_and_call(endpoint_, client_, "feature.execute",
                                                           list_outings_of(feature));
    }

    const std::filesystem::path& home() const { return home_; }

  private:
    static Json list_outings_of(const char* feature) {
        return Json{
            {"feature", feature}, {"operation", "list_outings"}, {"arguments", Json::object()}};
    }

    void wait_until_both_outings_are_listed() {
        for (int attempt = 0; attempt < 400; ++attempt) {
            auto listed = execute("telemetry");
            if (listed && (*listed)["outings"].size() == 2) {
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        throw std::runtime_error("the desktop program did not list its two outings");
    }

    std::filesystem::path home_;
    pid_t desk_ = -1;
    std::string endpoint_;
    Uuid client_ = Uuid::random_v4();
};

struct Quantiles {
    double p50 = 0;
    double p90 = 0;
};

template <typename Call>
Quantiles paced_microseconds(Call call) {
    std::vector<double> times;
    for (int i = 0; i < calls; ++i) {
        const auto started = Clock::now();
        call();
        times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - started).count());
        std::this_thread::sleep_for(pace);
    }
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times[times.size() * 9 / 10]};
}

// Calls one right after the other, in bursts that the program's request budget
// admits whole (32 for one client, refilled during a rest), so that caches and
// processors stay warm: what a call costs when nothing else ran in between.
// The first call of each burst is not counted.
constexpr int bursts = 6;
constexpr int calls_per_burst = 24;
constexpr auto rest_between_bursts = std::chrono::milliseconds(2500);

template <typename Call>
Quantiles warm_microseconds(Call call) {
    std::vector<double> times;
    for (int burst = 0; burst < bursts; ++burst) {
        std::this_thread::sleep_for(rest_between_bursts);
        call();
        for (int i = 0; i < calls_per_burst; ++i) {
            const auto started = Clock::now();
            call();
            times.push_back(
                std::chrono::duration<double, std::micro>(Clock::now() - started).count());
        }
    }
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times[times.size() * 9 / 10]};
}

// The node script's lines, "sdk p50 p90", "line p50 p90" and "echo p50 p90".
std::map<std::string, Quantiles> client_side(const DeskSession& session) {
    const std::string command =
        "MCP_SDK_DIR='" KELVANOR_MCP_SDK_DIR "' KELVANOR_MCP='" KELVANOR_MCP_PROGRAM
        "' KELVANOR_DESK='" KELVANOR_DESK_PROGRAM "' KELVANOR_BENCH_HOME='" +
        session.home().string() + "' KELVANOR_BENCH_CALLS=" + std::to_string(calls) +
        " node '" KELVANOR_BENCH_SOURCE_DIR "/desk_tool_call.mjs' 2>/dev/null";
    std::map<std::string, Quantiles> parts;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return parts;
    }
    char line[256];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        std::istringstream words(line);
        std::string name;
        Quantiles q;
        if (words >> name >> q.p50 >> q.p90) {
            parts[name] = q;
        }
    }
    ::pclose(pipe);
    return parts;
}

void BM_ListOutingsAnsweredByTheDesktopProgram(benchmark::State& state) {
    std::unique_ptr<DeskSession> session;
    try {
        session = std::make_unique<DeskSession>();
    } catch (const std::exception& failure) {
        state.SkipWithError(failure.what());
        return;
    }
    for (auto _ : state) {
        const Quantiles direct = paced_microseconds([&] { (void)session->execute("telemetry"); });
        const Quantiles refused =
            paced_microseconds([&] { (void)session->execute("no_such_feature"); });
        const Quantiles warm = warm_microseconds([&] { (void)session->execute("telemetry"); });
        auto parts = client_side(*session);
        if (!parts.contains("sdk") || !parts.contains("line")) {
            state.SkipWithError("the SDK client did not report its timings");
            return;
        }
        if (parts.contains("echo")) {
            state.counters["to_empty_tool"] = parts["sdk"].p50 / parts["echo"].p50;
            state.counters["sdk_floor_us"] = parts["echo"].p50;
        }
        state.counters["total_p50_us"] = parts["sdk"].p50;
        state.counters["total_p90_us"] = parts["sdk"].p90;
        state.counters["client_us"] = parts["sdk"].p50 - parts["line"].p50;
        state.counters["mcp_server_us"] = parts["line"].p50 - direct.p50;
        state.counters["ipc_us"] = refused.p50;
        state.counters["feature_us"] = direct.p50 - refused.p50;
        state.counters["ipc_warm_us"] = warm.p50;
    }
}
BENCHMARK(BM_ListOutingsAnsweredByTheDesktopProgram)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
