// The clock that times a script thread's run. Started from a thread without an execution
// clock (every thread of the desktop program) the run's limits count wall time, so time the
// run spends off the processor counts too; started from a thread timed by its processor time
// (the analysis worker's), the run counts its own processor time only.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <thread>

#include "telemetry-lib/execution_clock.hpp"
#include "telemetry-lib/scripting/execution/script_evaluation.hpp"
#include "telemetry-lib/scripting/execution/script_worker.hpp"
#include "telemetry_files/small_files.hpp"

namespace kelvanor::telemetry::scripting {
namespace {

using telemetry::testing::build;
using telemetry::testing::samples_with;
using namespace std::chrono_literals;

// Marks the outing at its first sample: storing the mark into the outing waits for the
// outing's lock, off the processor, while the test holds a read of it.
constexpr const char* kMarkOnce = R"luau(
return { name = "mark", kind = "events",
    init = function() return { marked = false } end,
    on_sample = function(state, sample, emit)
        if not state.marked then
            state.marked = true
            emit({ timestamp = sample.time, type = "mark" })
        end
    end }
)luau";

constexpr auto overall_limit = 250ms;

OutingRunRequest mark_request() {
    OutingRunRequest request;
    request.source = kMarkOnce;
    request.name = "mark";
    request.limits.overall = overall_limit;
    return request;
}

// An outing whose storage the test can hold and watch.
struct HeldOuting {
    std::shared_ptr<TelemetryStorage> storage;
    TelemetryFile file;

    HeldOuting()
        : storage(make_storage()), file(TelemetryFile::from_storage(StorageHandle(storage))) {}

    static std::shared_ptr<TelemetryStorage> make_storage() {
        std::vector<double> times(5000);
        for (std::size_t i = 0; i < times.size(); ++i)
            times[i] = static_cast<double>(i) * 0.01;
        return TelemetryStorage::from_copy(build(samples_with(times)).state_copy());
    }
};

// Holds a read of the outing until the run waits to store its mark, then for well past the
// run's overall limit, and gives the run's end.
OutingRunResult run_held_off_the_processor(HeldOuting& outing,
                                           const std::function<OutingRunResult(HeldOuting&)>& run) {
    std::optional<StorageReadGuard> held(outing.file.storage().read());
    std::optional<OutingRunResult> result;
    std::thread waiter([&] { result = run(outing); });
    // Once a writer waits, a read hold can no longer be had at once.
    const auto writer_waits = [&] {
        StorageLock& lock = outing.storage->lock();
        if (!lock.try_lock_read())
            return true;
        lock.unlock_read();
        return false;
    };
    const auto give_up = std::chrono::steady_clock::now() + 60s;
    while (!writer_waits() && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(writer_waits()) << "the run never stored its mark";
    std::this_thread::sleep_for(overall_limit * 3);
    held.reset();
    waiter.join();
    return std::move(*result);
}

OutingRunResult through_a_script_worker(HeldOuting& outing) {
    auto worker = ScriptWorker::start(mark_request());
    return worker->execute(outing.file, true)->wait();
}

OutingRunResult through_an_evaluation(HeldOuting& outing) {
    auto evaluation = ScriptEvaluation::start(mark_request());
    evaluation->run_over(OutingPart{outing.file, std::nullopt});
    return evaluation->wait();
}

TEST(ScriptThreadClock, ARunStartedWithoutAClockCountsWallTimeOneTimedByProcessorTimeDoesNot) {
    const struct {
        const char* name;
        OutingRunResult (*run)(HeldOuting&);
    } threads[] = {
        {"script worker", through_a_script_worker},
        {"evaluation", through_an_evaluation},
    };
    for (const auto& thread : threads) {
        for (const bool starter_clock : {false, true}) {
            SCOPED_TRACE(std::string(thread.name) +
                         (starter_clock ? ", started from a processor-timed thread"
                                        : ", started from a thread without a clock"));
            HeldOuting outing;
            // The run's thread is started on the helper that waits for it.
            const auto result = run_held_off_the_processor(outing, [&](HeldOuting& held) {
                const bool installed = starter_clock && install_execution_clock(thread_cpu_time);
                EXPECT_EQ(installed, starter_clock);
                OutingRunResult ended = thread.run(held);
                if (installed)
                    remove_execution_clock();
                return ended;
            });
            if (starter_clock) {
                ASSERT_TRUE(result) << result.error().fmt();
                EXPECT_EQ((*result)->events.size(), 1u);
            } else {
                ASSERT_FALSE(result) << "the wait past the limit was not counted";
                EXPECT_EQ(result.error(), ScriptError::time_limit());
            }
        }
    }
}

}  // namespace
}  // namespace kelvanor::telemetry::scripting
