#include "telemetry-lib/execution_clock.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>
#include <vector>

namespace kelvanor::telemetry {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

// A source whose readings the test sets; counts how often it was read.
struct ScriptedSource {
    std::optional<ExecutionDuration> reading;
    int reads = 0;
};

ExecutionTimeSource from(ScriptedSource& scripted) {
    return [&scripted] {
        ++scripted.reads;
        return scripted.reading;
    };
}

// Each test leaves the thread without a clock, also when an assertion fails.
struct Installed {
    ~Installed() { remove_execution_clock(); }
};

const ExecutionInstant T = ExecutionInstant(std::chrono::hours(1000));

TEST(ExecutionClock, WithoutAClockTicksReturnTheWallInstant) {
    EXPECT_EQ(execution_clock_tick(T), T);
    EXPECT_EQ(execution_clock_tick(T - milliseconds(5)), T - milliseconds(5));
}

TEST(ExecutionClock, AdvancesByProcessorTimeInSteps) {
    ScriptedSource source{milliseconds(1000)};
    ASSERT_TRUE(install_execution_clock(from(source), T));
    Installed guard;
    EXPECT_EQ(execution_clock_tick(T + milliseconds(1)), T);
    source.reading = milliseconds(1001);
    EXPECT_EQ(execution_clock_tick(T + milliseconds(3)), T + milliseconds(1));
    EXPECT_EQ(source.reads, 2);  // the install, then one update
    EXPECT_EQ(execution_clock_tick(T + milliseconds(4)), T + milliseconds(1));
    EXPECT_EQ(source.reads, 2);
    // Short slices are measured from the last update, so they are not lost.
    source.reading = milliseconds(1002);
    EXPECT_EQ(execution_clock_tick(T + milliseconds(5)), T + milliseconds(2));
}

TEST(ExecutionClock, MissingAndBackwardReadings) {
    ScriptedSource source{milliseconds(50)};
    ASSERT_TRUE(install_execution_clock(from(source), T));
    Installed guard;
    source.reading = std::nullopt;
    EXPECT_EQ(execution_clock_tick(T + milliseconds(7)), T + milliseconds(7));
    source.reading = milliseconds(40);  // went backwards: adds nothing, becomes the base
    EXPECT_EQ(execution_clock_tick(T + milliseconds(10)), T + milliseconds(7));
    source.reading = milliseconds(43);
    EXPECT_EQ(execution_clock_tick(T + milliseconds(20)), T + milliseconds(10));
    // A wall instant earlier than the last update counts as no time at all.
    EXPECT_EQ(execution_clock_tick(T), T + milliseconds(10));
}

TEST(ExecutionClock, InstallRefusesASourceWithoutReadingAndRemoveRestoresWallTime) {
    ScriptedSource empty;
    EXPECT_FALSE(install_execution_clock(from(empty), T));
    EXPECT_EQ(execution_clock_tick(T + milliseconds(9)), T + milliseconds(9));

    ScriptedSource source{microseconds(0)};
    ASSERT_TRUE(install_execution_clock(from(source), T));
    remove_execution_clock();
    EXPECT_EQ(execution_clock_tick(T + milliseconds(9)), T + milliseconds(9));
    // Installing again after removal is allowed.
    ASSERT_TRUE(install_execution_clock(from(source), T));
    remove_execution_clock();
}

// Installed without an instant, the clock starts after its first reading, so
// the time that reading took is not counted again at the next update.
TEST(ExecutionClock, StartsAfterItsFirstReading) {
    std::optional<ExecutionInstant> read_at;
    const Installed installed;
    ASSERT_TRUE(install_execution_clock([&read_at]() -> std::optional<ExecutionDuration> {
        if (!read_at) {
            // Make sure the wall clock moves on while the source is read.
            const auto entered = std::chrono::steady_clock::now();
            while (std::chrono::steady_clock::now() == entered) {
            }
            read_at = std::chrono::steady_clock::now();
        }
        return ExecutionDuration(0);
    }));
    ASSERT_TRUE(read_at);
    EXPECT_GE(execution_clock_tick(*read_at), *read_at);
}

TEST(ExecutionClock, ClocksBelongToTheirThread) {
    ScriptedSource source{milliseconds(0)};
    ASSERT_TRUE(install_execution_clock(from(source), T));
    Installed guard;
    std::optional<ExecutionInstant> other;
    std::thread([&] { other = execution_clock_tick(T + milliseconds(30)); }).join();
    EXPECT_EQ(other, T + milliseconds(30));
    EXPECT_EQ(execution_clock_tick(T + milliseconds(1)), T);
}

TEST(ExecutionClockDeathTest, NestedInstallIsFatal) {
    EXPECT_DEATH(
        {
            ScriptedSource source{milliseconds(0)};
            install_execution_clock(from(source), T);
            install_execution_clock(from(source), T);
        },
        "execution clocks cannot be nested");
}

TEST(ThreadCpuTime, GrowsWithWorkOnThisThread) {
    const auto before = thread_cpu_time();
    ASSERT_TRUE(before);
    volatile double sink = 0;
    for (int i = 0; i < 20'000'000; ++i)
        sink = sink + i * 0.5;
    const auto after = thread_cpu_time();
    ASSERT_TRUE(after);
    EXPECT_GT(*after, *before);
}

TEST(ThreadCpuTime, SleepingIsNotCharged) {
    ASSERT_TRUE(install_execution_clock(thread_cpu_time));
    Installed guard;
    const auto start = execution_clock_tick(std::chrono::steady_clock::now());
    std::this_thread::sleep_for(milliseconds(50));
    const auto end = execution_clock_tick(std::chrono::steady_clock::now());
    EXPECT_LT(end - start, milliseconds(25));
}

}  // namespace
}  // namespace kelvanor::telemetry
