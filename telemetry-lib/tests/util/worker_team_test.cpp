#include "util/worker_team.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "kelvanor-platform/usable_cpus.hpp"

namespace kelvanor::telemetry {
namespace {

TEST(WorkerTeam, EveryStepRunsEachPieceOnceOnTheSameTeam) {
    WorkerTeam team(64);
    // Steps of no pieces, fewer pieces than threads, and many more.
    for (std::size_t count : {0u, 1u, 3u, 1000u, 0u, 17u}) {
        std::vector<std::atomic<int>> runs(count);
        team.start(count, [&](std::size_t i) { ++runs[i]; });
        team.wait();
        for (std::size_t i = 0; i < count; ++i) {
            EXPECT_EQ(runs[i].load(), 1) << "piece " << i << " of " << count;
        }
    }
}

TEST(WorkerTeam, ATeamForOnePieceRunsOnTheCaller) {
    WorkerTeam team(1);
    int sum = 0;  // no other thread may touch it
    team.start(5, [&](std::size_t i) { sum += static_cast<int>(i); });
    EXPECT_EQ(sum, 10) << "the step ran before start returned";
    team.wait();
}

// A started step runs while the caller goes on: its pieces wait for what the
// caller does after start returns, which a step the caller joined would never see.
TEST(WorkerTeam, AStartedStepRunsWhileTheCallerGoesOn) {
    if (platform::usable_cpu_count() < 2) {
        GTEST_SKIP() << "one core: the team has no threads of its own";
    }
    WorkerTeam team(8);
    for (int step = 0; step < 3; ++step) {
        std::atomic<bool> released{false};
        std::atomic<int> finished{0};
        team.start(8, [&](std::size_t) {
            while (!released.load()) {
                std::this_thread::yield();
            }
            ++finished;
        });
        released = true;
        team.wait();
        EXPECT_EQ(finished.load(), 8) << "step " << step;
    }
}

TEST(WorkerTeam, AStepStartedOnATeamWithoutThreadsIsDoneAtOnce) {
    WorkerTeam team(1);
    int sum = 0;
    team.start(5, [&](std::size_t i) { sum += static_cast<int>(i); });
    EXPECT_EQ(sum, 10);
    team.wait();
}

}  // namespace
}  // namespace kelvanor::telemetry
