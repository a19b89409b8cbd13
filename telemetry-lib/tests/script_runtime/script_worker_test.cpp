#include <gtest/gtest.h>

#include <thread>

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

TEST(ScriptWorker, DroppingTheWorkerStopsItsRun) {
    std::vector<double> times(100000);
    for (std::size_t i = 0; i < times.size(); ++i)
        times[i] = i * 0.01;
    TelemetryFile file = build(samples_with(times));
    std::shared_ptr<const ExecutionReply> reply;
    {
        auto worker = ScriptWorker::start(request_of(R"luau(
return { name = "slow", on_sample = function() local x = 0 for i = 1, 20000 do x += i end end }
)luau"));
        reply = worker->execute(file, true);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_FALSE(reply->done());
    }
    // A run already going is cancelled; on a busy machine the worker may still have been
    // preparing it, and then the request ends with the closed worker instead.
    const ScriptError error = reply->wait().error();
    EXPECT_TRUE(error == ScriptError::cancelled() ||
                error == ScriptError::invalid_script("Script worker closed"))
        << error.message;
}

// A thread the system refuses fails the run with the reason, not as a closed worker.
TEST(ScriptWorker, AWorkerThatCannotStartNamesWhy) {
    const std::system_error refused(std::make_error_code(std::errc::resource_unavailable_try_again),
                                    "no threads left");
    const std::string text = script_worker_start_failure(refused).fmt();
    EXPECT_EQ(text.rfind("invalid script: Could not start a telemetry script worker: ", 0), 0U)
        << text;
    EXPECT_NE(text.find("no threads left"), std::string::npos) << text;
}

}  // namespace
}  // namespace kelvanor::telemetry::scripting
