// A non-blocking read must answer at once while a writer holds the lock and
// another writer waits for it.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "telemetry-lib/telemetry_files/storage_lock.hpp"

namespace kelvanor::telemetry {
namespace {

void BM_TryReadWhileWriterHoldsAndAnotherWaits(benchmark::State& state) {
    StorageLock lock;
    lock.lock_write();
    std::thread waiting_writer([&] {
        lock.lock_write();
        lock.unlock_write();
    });
    // Time for the second writer to queue behind the first.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::int64_t granted = 0;
    double slowest_ns = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const bool got = lock.try_lock_read();
        const auto elapsed = std::chrono::steady_clock::now() - start;
        slowest_ns =
            std::max(slowest_ns, std::chrono::duration<double, std::nano>(elapsed).count());
        if (got) {
            ++granted;
            lock.unlock_read();
        }
    }
    lock.unlock_write();
    waiting_writer.join();
    state.counters["granted"] = static_cast<double>(granted);
    state.counters["slowest_ns"] = slowest_ns;
}
BENCHMARK(BM_TryReadWhileWriterHoldsAndAnotherWaits);

void BM_UncontendedReadLockUnlock(benchmark::State& state) {
    StorageLock lock;
    for (auto _ : state) {
        lock.lock_read();
        lock.unlock_read();
    }
}
BENCHMARK(BM_UncontendedReadLockUnlock);

}  // namespace
}  // namespace kelvanor::telemetry

BENCHMARK_MAIN();
