/*
 * Starts a small worker process and sends it requests over its standard input and output, one
 * exchange at a time. The operation name picks how the worker behaves: it echoes, answers too
 * much, sends garbage, exits or delays. The tests check what the caller gets in each case, and
 * that cancellation and the loss of assistant access end an exchange that is still waiting. The
 * reply deadlines are checked without a process.
 */
#include "kelvanor-application/ipc/worker_exchange.hpp"

#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include "kelvanor-platform/contained_process.hpp"
#include "support/run_task.hpp"

namespace kelvanor::application {
namespace {

using namespace std::chrono_literals;

// The stand-in worker, started contained like the real one.
class FakeWorker {
  public:
    FakeWorker() {
        platform::ContainmentOptions options;
        options.contain = platform::containment_enabled_by_default();
        auto child = platform::spawn_contained_process(KELVANOR_FAKE_WORKER, {}, options);
        EXPECT_TRUE(child.has_value());
        child_ = std::move(*child);
        // The streams take over the child's two pipe ends, while child_ keeps the process itself
        // for as long as this object exists.
        input_.emplace(io, child_.release_stdin());
        output_.emplace(io, child_.release_stdout());
    }

    std::expected<WorkerReply, ApplicationError> exchange(std::string operation, Json context,
                                                          JobToken token = {},
                                                          bool exempt = false) {
        // The exchange holds plain pointers to the streams. That works because run_task finishes
        // the round trip before this method returns.
        WorkerExchange exchange{
            &*input_, &*output_, WorkerRequest{std::move(operation), "src", std::move(context)},
            token,    exempt,    tracker};
        return testing::run_task(io, ipc_round_trip(std::move(exchange)));
    }

    // Declared before the streams, so it is destroyed after them; they are bound to this context.
    asio::io_context io;
    // Assistant access is switched on from the start, so an exchange is stopped for lack of it
    // just in the test that switches it off.
    std::shared_ptr<Responsiveness> tracker = [] {
        auto t = Responsiveness::create();
        t->set_assistant_access(true);
        return t;
    }();
    platform::ChildProcess child_;
    std::optional<IpcStream> input_;
    std::optional<IpcStream> output_;
};

TEST(WorkerExchangeTest, RoundTripAndReplyLimits) {
    FakeWorker worker;
    auto echoed = worker.exchange("echo", Json{{"a", 1}});
    ASSERT_TRUE(echoed.has_value()) << echoed.error().message;
    EXPECT_EQ(echoed->value, (Json{{"execution_ms", 0}, {"value", {{"a", 1}}}}));
    auto exact = worker.exchange("exact", nullptr);
    ASSERT_TRUE(exact.has_value()) << exact.error().message;

    auto oversized = worker.exchange("oversized", nullptr);
    ASSERT_FALSE(oversized.has_value());
    EXPECT_EQ(oversized.error().message, "IPC frame exceeds its size limit.");
}

TEST(WorkerExchangeTest, GarbageAndExitAreReported) {
    FakeWorker worker;
    EXPECT_EQ(worker.exchange("garbage", nullptr).error().code, ErrorCode::invalid_arguments);
    auto exited = worker.exchange("fail", nullptr);
    ASSERT_FALSE(exited.has_value());
    EXPECT_EQ(exited.error().code, ErrorCode::unavailable);
}

TEST(WorkerExchangeTest, OversizedRequestIsRefusedBeforeWriting) {
    FakeWorker worker;
    // The text alone has 8,388,608 characters, which is 8 MiB; its quotes and the other request
    // fields come on top.
    auto refused = worker.exchange("echo", Json(std::string(8'388'608, 'x')));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().code, ErrorCode::limit_exceeded);
    // Nothing reached the worker: it still answers the next request.
    EXPECT_TRUE(worker.exchange("echo", 1).has_value());
}

TEST(WorkerExchangeTest, CancellationEndsTheExchangeWithinTheWatchPeriod) {
    FakeWorker worker;
    JobToken token;
    // The thread holds a copy of the token, and cancelling the copy also ends the exchange that
    // uses the original.
    std::thread canceller([token] {
        std::this_thread::sleep_for(30ms);
        token.cancel();
    });
    const auto start = std::chrono::steady_clock::now();
    auto cancelled = worker.exchange("slow", Json{{"delay_ms", 2000}}, token);
    canceller.join();
    ASSERT_FALSE(cancelled.has_value());
    EXPECT_EQ(cancelled.error().message, "The job was cancelled.");
    // The worker would take 2,000 ms to answer, so ending within 500 ms shows that the exchange
    // did not wait for the reply.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
}

TEST(WorkerExchangeTest, LosingAssistantAccessStopsOnlyExchangesThatAreNotExempt) {
    FakeWorker worker;
    worker.tracker->set_assistant_access(false);
    EXPECT_EQ(worker.exchange("slow", Json{{"delay_ms", 100}}).error().message,
              "Assistant access was disabled.");
    FakeWorker exempt;
    exempt.tracker->set_assistant_access(false);
    // The last argument marks the exchange as exempt, so it completes although access was already
    // off when it began.
    EXPECT_TRUE(exempt.exchange("slow", Json{{"delay_ms", 50}}, {}, true).has_value());
}

TEST(WorkerExchangeTest, ReplyDeadlineDependsOnTheOperation) {
    EXPECT_EQ(worker_reply_deadline("cloud_catalog"), 30s);
    EXPECT_EQ(worker_reply_deadline("device_download"), 30s);
    EXPECT_EQ(worker_reply_deadline("device_catalog"), 30s);
    // One letter decides between 30 and 90 seconds: cloud_catalogs is not treated as
    // cloud_catalog, so the names are not matched by prefix.
    EXPECT_EQ(worker_reply_deadline("cloud_catalogs"), 90s);
    EXPECT_EQ(worker_reply_deadline("query"), 90s);
}

}  // namespace
}  // namespace kelvanor::application
