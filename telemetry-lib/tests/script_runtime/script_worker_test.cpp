#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

#include "telemetry-lib/scripting/execution/script_worker.hpp"
#include "telemetry_files/small_files.hpp"

namespace kelvanor::telemetry::scripting {
namespace {

using telemetry::testing::build;
using telemetry::testing::samples_with;

OutingRunRequest request_of(std::string source) {
    OutingRunRequest request;
    request.source = std::move(source);
    request.name = "worker";
    return request;
}

TEST(ScriptWorker, RequestsAreServedInOrderOverOneRun) {
    TelemetryFile file = build(samples_with({0, 1, 2, 3, 4}));
    auto worker = ScriptWorker::start(request_of(R"luau(
return { name = "n", init = function() return { n = 0 } end,
    on_sample = function(state, sample, emit) state.n += 1 emit({ timestamp = sample.time, value = state.n }) end }
)luau"));
    auto first = worker->execute(file, false);
    auto second = worker->execute(file, true);
    auto first_result = first->wait();
    ASSERT_TRUE(first_result) << first_result.error().fmt();
    EXPECT_EQ((*first_result)->sample_times.size(), 4u);
    auto second_result = second->wait();
    ASSERT_TRUE(second_result) << second_result.error().fmt();
    // One run across both requests: the state kept counting.
    EXPECT_EQ((*second_result)->slots.value(4), 5.0);
}

TEST(ScriptWorker, AFailedRunAnswersLaterRequestsWithItsError) {
    TelemetryFile file = build(samples_with({0, 1, 2, 3, 4}));
    auto worker = ScriptWorker::start(request_of(R"luau(
return { name = "n", on_sample = function(state, sample) if sample.time == 3 then error("row three") end end }
)luau"));
    auto failed = worker->execute(file, true)->wait();
    ASSERT_FALSE(failed);
    EXPECT_NE(failed.error().message.find("row three"), std::string::npos);
    TelemetryFile other = build(samples_with({0, 1}));
    auto again = worker->execute(other, true)->wait();
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), failed.error());

    auto never_prepared = ScriptWorker::start(request_of("return 5"));
    EXPECT_EQ(never_prepared->execute(file, true)->wait().error().fmt(),
              "invalid script: script must return a table, got number");
}

// Detectors keep their runs for as long as their outings are open: many of
// them at once, say three detectors over eight outings, all run.
TEST(ScriptWorker, ManyKeptRunsAllRun) {
    TelemetryFile file = build(samples_with({0, 1, 2, 3, 4}));
    std::vector<std::shared_ptr<ScriptWorker>> workers;
    for (int i = 0; i < 24; ++i) {
        workers.push_back(ScriptWorker::start(request_of(R"luau(
return { name = "n", kind = "events", on_sample = function() end }
)luau")));
        auto result = workers.back()->execute(file, true)->wait();
        ASSERT_TRUE(result) << "run " << i << ": " << result.error().fmt();
    }
}

// Dropping the worker takes no more requests, but the running one finishes and the queued one
// is still answered over the same run; then the thread ends.
TEST(ScriptWorker, DroppingTheWorkerLetsItsRequestsFinish) {
    std::vector<double> times(5000);
    for (std::size_t i = 0; i < times.size(); ++i)
        times[i] = i * 0.01;
    TelemetryFile file = build(samples_with(times));
    std::shared_ptr<const ExecutionReply> running;
    std::shared_ptr<const ExecutionReply> queued;
    {
        auto worker = ScriptWorker::start(request_of(R"luau(
return { name = "slow", init = function() return { n = 0 } end,
    on_sample = function(state, sample, emit)
        local x = 0 for i = 1, 2000 do x += i end
        state.n += 1 emit({ timestamp = sample.time, value = state.n })
    end }
)luau"));
        running = worker->execute(file, false);
        queued = worker->execute(file, true);
    }
    const auto first = running->wait();
    ASSERT_TRUE(first) << first.error().fmt();
    EXPECT_EQ((*first)->sample_times.size(), times.size() - 1);
    const auto second = queued->wait();
    ASSERT_TRUE(second) << second.error().fmt();
    EXPECT_EQ((*second)->slots.value(times.size() - 1), static_cast<double>(times.size()));
    EXPECT_TRUE(wait_for_script_workers(std::chrono::seconds(30)));
}

// A closed worker never runs on forever: each call of a runaway script meets the run's time
// limit, and the request queued behind it gets the same error.
TEST(ScriptWorker, AClosedWorkerStillEndsARunawayScript) {
    TelemetryFile file = build(samples_with({0, 1, 2}));
    OutingRunRequest request = request_of(R"luau(
return { name = "spin", on_sample = function() while true do end end }
)luau");
    request.limits.per_call.time_limit = std::chrono::milliseconds(200);
    std::shared_ptr<const ExecutionReply> running;
    std::shared_ptr<const ExecutionReply> queued;
    {
        auto worker = ScriptWorker::start(std::move(request));
        running = worker->execute(file, true);
        queued = worker->execute(file, true);
    }
    const auto first = running->wait();
    ASSERT_FALSE(first);
    EXPECT_EQ(first.error(), ScriptError::time_limit()) << first.error().fmt();
    const auto second = queued->wait();
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), first.error());
    EXPECT_TRUE(wait_for_script_workers(std::chrono::seconds(30)));
}

bool failed_with(const ExecutionReply& reply, const ScriptError& error) {
    const auto result = reply.result();
    return result && !*result && result->error() == error;
}

// A static made once the program runs, as the caches and loggers a script uses are, so the
// process destroys it before the statics made at its start: by then no script thread may be
// running, every run still going must have been cancelled, and no new one starts.
struct CheckedAsStaticsGo {
    std::shared_ptr<ScriptWorker> held;
    std::vector<std::shared_ptr<const ExecutionReply>> replies;
    std::optional<TelemetryFile> file;

    ~CheckedAsStaticsGo() {
        if (!wait_for_script_workers(std::chrono::milliseconds(0)))
            fail("a script thread is still running");
        for (const auto& reply : replies)
            if (!failed_with(*reply, ScriptError::cancelled()))
                fail("a run still going was not cancelled");
        const auto late = ScriptWorker::start(request_of("return { name = \"late\" }"));
        if (!failed_with(*late->execute(*file, true),
                         ScriptError::invalid_script("Script worker closed")))
            fail("a worker started as the process ends");
    }
    [[noreturn]] static void fail(const char* why) {
        std::fputs(why, stderr);
        std::_Exit(3);
    }
};

// A process that ends, by returning from main or calling exit, with a script still running and
// one queued, whether or not it dropped the worker, ends cleanly: the run is cancelled and its
// thread joined before any static is destroyed. Each case runs in a child of its own.
TEST(ScriptWorker, AProcessEndingWithAScriptRunningEndsCleanly) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* name;
        bool drop_worker;
    };
    for (const Case& c : {Case{"worker held", false}, Case{"worker dropped", true}}) {
        const auto end_while_running = [&] {
            OutingRunRequest request = request_of(R"luau(
return { name = "spin", on_sample = function() while true do end end }
)luau");
            // Only the process's end can stop this run.
            request.limits.per_call.time_limit = std::chrono::hours(1);
            request.limits.overall = std::chrono::hours(1);
            static CheckedAsStaticsGo checked;
            checked.file = build(samples_with({0, 1, 2}));
            auto worker = ScriptWorker::start(std::move(request));
            checked.replies = {worker->execute(*checked.file, true),
                               worker->execute(*checked.file, true)};
            if (!c.drop_worker)
                checked.held = worker;
            worker.reset();
            // Lets the script reach its loop; what the process's end must do is the same if not.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            std::exit(0);
        };
        EXPECT_EXIT(end_while_running(), ::testing::ExitedWithCode(0), "") << c.name;
    }
}

// A thread the system refuses fails an evaluation with the reason.
TEST(ScriptWorker, AWorkerThatCannotStartNamesWhy) {
    const std::system_error refused(std::make_error_code(std::errc::resource_unavailable_try_again),
                                    "no threads left");
    const std::string text = script_worker_start_failure(refused).fmt();
    EXPECT_EQ(text.rfind("invalid script: Could not start a telemetry script worker: ", 0), 0U)
        << text;
    EXPECT_NE(text.find("no threads left"), std::string::npos) << text;
}

// A worker whose thread the system refuses answers its requests with the reason, not as a
// worker that closed. The refusal is real: the child process may map too little memory for the
// thread's stack.
TEST(ScriptWorker, ARequestToAWorkerThatCouldNotStartIsAnsweredWithWhy) {
    const auto start_without_room = [] {
        TelemetryFile file = build(samples_with({0, 1}));
        OutingRunRequest request = request_of("return { name = \"n\" }");
        long pages = 0;
        if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld", &pages) != 1)
                pages = 0;
            std::fclose(statm);
        }
        const rlim_t room = static_cast<rlim_t>(pages) * sysconf(_SC_PAGESIZE) + (2 << 20);
        const rlimit limit{.rlim_cur = room, .rlim_max = room};
        if (pages == 0 || setrlimit(RLIMIT_AS, &limit) != 0)
            std::_Exit(2);
        auto worker = ScriptWorker::start(std::move(request));
        auto answer = worker->execute(file, true)->wait();
        const bool told = !answer && answer.error().fmt().starts_with(
                                         "invalid script: Could not start a telemetry script "
                                         "worker: ");
        std::_Exit(told ? 0 : 1);
    };
    // A fresh child process: one forked here could reuse the stacks of threads that ended.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(start_without_room(), ::testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace
}  // namespace kelvanor::telemetry::scripting
