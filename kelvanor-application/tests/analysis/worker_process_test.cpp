#include "kelvanor-application/analysis/worker_process.hpp"

#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <asio/io_context.hpp>
#include <cerrno>
#include <cstring>

#include "support/run_task.hpp"

namespace kelvanor::application {
namespace {

TEST(WorkerProcess, TheProcessorShareIsAboutTwoProcessorsCappedAtHalfTheMachine) {
    struct Case {
        std::uint32_t processors;
        std::uint32_t rate;  // cycles per 10,000 of the whole machine
    };
    const Case cases[] = {{0, 10'000}, {1, 10'000}, {2, 5'000},  {3, 5'000},
                          {4, 5'000},  {8, 2'500},  {16, 1'250}, {64, 312}};
    for (const Case& c : cases) {
        EXPECT_EQ(worker_cpu_rate_limit(c.processors), c.rate) << c.processors << " processors";
    }
    // The share is granted as whole processors: rounded up, never none.
    EXPECT_EQ(worker_cpu_set(1), (std::vector<int>{0}));
    EXPECT_EQ(worker_cpu_set(3), (std::vector<int>{0, 1}));
    EXPECT_EQ(worker_cpu_set(16), (std::vector<int>{0, 1}));
    EXPECT_EQ(worker_cpu_set(64).size(), 2u);
}

TEST(WorkerProcess, AMissingWorkerIsUnavailable) {
    asio::io_context io;
    auto worker = spawn_analysis_worker(io.get_executor(), "/nonexistent/kelvanor_analysis");
    ASSERT_FALSE(worker.has_value());
    EXPECT_EQ(worker.error().code, ErrorCode::unavailable);
    EXPECT_TRUE(worker.error().message.starts_with("Cannot launch the bundled analysis worker: "))
        << worker.error().message;
}

// A worker of which the system cannot tell whether it still runs is not written to: the exchange
// fails with the system's own text.
TEST(WorkerProcess, AnExchangeFailsWithTheSystemsTextWhenTheWorkersExitCannotBeTold) {
    asio::io_context io;
    auto worker = spawn_analysis_worker(io.get_executor(), KELVANOR_FAKE_WORKER);
    ASSERT_TRUE(worker.has_value()) << worker.error().message;
    const JobHandles job{
        .tracker = Responsiveness::create(), .token = JobToken(), .application_job = true};
    const int pidfd = worker->child.pidfd();
    ASSERT_GE(pidfd, 0);
    const int kept = ::dup(pidfd);
    ::close(pidfd);
    auto reply = testing::run_task(
        io,
        worker_round_trip(job, *worker,
                          {.operation = "fragments_received", .source = "", .context = nullptr}));
    ::dup2(kept, pidfd);  // the worker's own descriptor again, to stop it by
    ::close(kept);
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error().code, ErrorCode::worker_failed);
    EXPECT_EQ(reply.error().message, std::strerror(EBADF));
    EXPECT_EQ(worker->served_requests, 0u) << "nothing was exchanged";
    terminate_worker(std::move(*worker));
}

}  // namespace
}  // namespace kelvanor::application
