#include "util/worker_team.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace kelvanor::telemetry {
namespace {

TEST(WorkerTeam, EveryStepRunsEachPieceOnceOnTheSameTeam) {
    WorkerTeam team(64);
    // Steps of no pieces, fewer pieces than threads, and many more.
    for (std::size_t count : {0u, 1u, 3u, 1000u, 0u, 17u}) {
        std::vector<std::atomic<int>> runs(count);
        team.run(count, [&](std::size_t i) { ++runs[i]; });
        for (std::size_t i = 0; i < count; ++i) {
            EXPECT_EQ(runs[i].load(), 1) << "piece " << i << " of " << count;
        }
    }
}

TEST(WorkerTeam, ATeamForOnePieceRunsOnTheCaller) {
    WorkerTeam team(1);
    int sum = 0;  // no other thread may touch it
    team.run(5, [&](std::size_t i) { sum += static_cast<int>(i); });
    EXPECT_EQ(sum, 10);
}

}  // namespace
}  // namespace kelvanor::telemetry
