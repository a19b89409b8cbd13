// Start of the real kelvanor_desk to its main window's first frame, in a fresh process with a
// fresh home, offscreen; and the frames an idle main window draws. The split comes from the
// program's own "Startup timing" record: process start (exec to the program's entry), instance
// (logs, command line, single instance, staging), persisted state, kit init, window (the launch:
// the root view, the updater, the bridge, the last workspace and the start's request) and first
// frame (layout and paint). Target: at most 300 ms in all; an idle window draws no frame once
// its frame-rate readout has settled.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include "kelvanor-desk/main/startup_timing.hpp"
#include "kelvanor-desk/shell/main_window.hpp"
#include "orsolt-ui/assets/embedded_assets.hpp"
#include "orsolt-ui/init.hpp"
#include "ui-framework/window.hpp"

namespace {

using Clock = std::chrono::steady_clock;

std::filesystem::path fresh_home() {
    std::string pattern = "/tmp/kb-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::abort();
    }
    const std::filesystem::path root = pattern;
    for (const char* sub : {"run", "data", "state", "tmp"}) {
        std::filesystem::create_directories(root / sub);
    }
    std::filesystem::permissions(root / "run", std::filesystem::perms::owner_all);
    return root;
}

std::string log_text(const std::filesystem::path& home) {
    std::ostringstream text;
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator(home / "state" / "Kelvanor" / "logs", error)) {
        std::ifstream in(entry.path());
        text << in.rdbuf();
    }
    return text.str();
}

pid_t start_desk(const std::filesystem::path& home) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (home / "run").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (home / "state").c_str(), 1);
        ::setenv("TMPDIR", (home / "tmp").c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::execl(KELVANOR_DESK_PROGRAM, KELVANOR_DESK_PROGRAM, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return pid;
}

struct Split {
    double values_ms[7] = {};
};

std::optional<Split> wait_for_timing(const std::filesystem::path& home, std::int64_t forked_us) {
    static const std::regex record(
        "Startup timing: entered at (\\d+), instance (\\d+), persisted state (\\d+), kit init "
        "(\\d+), window (\\d+), first frame (\\d+), total (\\d+)");
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < deadline) {
        std::smatch match;
        const std::string text = log_text(home);
        if (std::regex_search(text, match, record)) {
            Split split;
            split.values_ms[0] = (std::stoll(match[1]) - forked_us) / 1000.0;
            for (int i = 2; i <= 7; ++i) {
                split.values_ms[i - 1] = std::stoll(match[i]) / 1000.0;
            }
            return split;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return std::nullopt;
}

void BM_StartToFirstFrame(benchmark::State& state) {
    Split sum;
    int runs = 0;
    for (auto _ : state) {
        const auto home = fresh_home();
        const std::int64_t forked_us = kelvanor::desk::monotonic_us(Clock::now());
        const pid_t pid = start_desk(home);
        auto split = wait_for_timing(home, forked_us);
        state.PauseTiming();
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
        std::filesystem::remove_all(home);
        state.ResumeTiming();
        if (!split) {
            state.SkipWithError("the program logged no start-up timing");
            return;
        }
        for (int i = 0; i < 7; ++i) {
            sum.values_ms[i] += split->values_ms[i];
        }
        ++runs;
    }
    const char* names[7] = {"process_start_ms", "instance_ms", "persisted_state_ms",
                            "kit_init_ms",      "window_ms",   "first_frame_ms",
                            "in_program_ms"};
    for (int i = 0; i < 7; ++i) {
        state.counters[names[i]] = sum.values_ms[i] / std::max(runs, 1);
    }
    state.counters["start_to_first_frame_ms"] =
        (sum.values_ms[0] + sum.values_ms[6]) / std::max(runs, 1);
}
BENCHMARK(BM_StartToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

// An idle main window with nothing loaded draws no frame: the refresh loop repaints the readout
// only while its figure changes. Watched once the start-up frames have left the readout.
void BM_IdleMainWindowFrames(benchmark::State& state) {
    constexpr auto settle = std::chrono::milliseconds(2000);
    constexpr auto watched = std::chrono::seconds(1);
    double frames_per_second = 0;
    for (auto _ : state) {
        kui::App app;
        app.set_asset_source(std::make_shared<orsolt::ui::KitAssetSource>());
        orsolt::ui::init_widget_kit(app);
        auto window = kelvanor::desk::open_main_window(app, kelvanor::desk::root::RootNeighbours{});
        if (!window) {
            state.SkipWithError("the main window did not open");
            return;
        }
        std::uint64_t settled_frames = 0;
        app.foreground().post_after(
            settle, [&] { settled_frames = app.find_window(*window)->frame_count(); });
        app.foreground().post_after(settle + watched, [&] { app.quit(); });
        app.run();
        const std::uint64_t frames = app.find_window(*window)->frame_count() - settled_frames;
        frames_per_second =
            static_cast<double>(frames) / std::chrono::duration<double>(watched).count();
    }
    state.counters["idle_frames_per_second"] = frames_per_second;
}
BENCHMARK(BM_IdleMainWindowFrames)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
