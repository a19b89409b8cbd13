/*
 * Checks the storage lock alone and then the handle through which a TelemetryFile guards its
 * shared state with it. The lock tests put a writer behind a reader and watch who gets in next.
 * The handle tests cover a write cut short by an exception, the lifetime of state shared between
 * copies, and readers that copy the state while a writer appends. Helper threads are joined before
 * the final checks, so results are read once the threads have ended.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "small_files.hpp"
#include "telemetry-lib/telemetry_files/storage_lock.hpp"

namespace kelvanor::telemetry {
namespace {

using namespace std::chrono_literals;
using namespace testing;

// Polls up to 5000 times with a pause of at least 1 ms, so a condition that stays false fails
// after five seconds or more instead of hanging. The condition runs once more in the assertion, so
// it must stay true once it has become true. A failed assertion leaves only this helper, and the
// calling test goes on.
void wait_until(const std::function<bool()>& condition) {
    for (int i = 0; i < 5000 && !condition(); ++i) {
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(condition());
}

// Returns once a writer waits for `lock`: a read hold can no longer be had at once.
void wait_for_a_waiting_writer(StorageLock& lock) {
    wait_until([&] {
        // A hold won by the probe is given back at once, or the count of readers would grow with
        // each poll. The caller must keep a read hold of its own meanwhile: without it the writer
        // could get in and finish between two probes and never be seen waiting.
        if (lock.try_lock_read()) {
            lock.unlock_read();
            return false;
        }
        return true;
    });
}

TEST(StorageLock, TryReadRefusesWhileAWriterWaitsBehindReaders) {
    StorageLock lock;
    lock.lock_read();
    // With no writer waiting, readers may share the lock. This second hold is released again, so
    // that one unlock_read further down is enough to let the writer in.
    EXPECT_TRUE(lock.try_lock_read());
    lock.unlock_read();

    std::atomic<bool> written{false};
    std::thread writer([&] {
        lock.lock_write();
        written = true;
        lock.unlock_write();
    });
    // Only read-held, but once the writer waits newcomers must not get in.
    wait_for_a_waiting_writer(lock);
    EXPECT_FALSE(lock.try_lock_read());
    // The first read hold is still in place, so the writer cannot have entered yet.
    EXPECT_FALSE(written);
    lock.unlock_read();
    writer.join();
    EXPECT_TRUE(written);
    EXPECT_TRUE(lock.try_lock_read());
    lock.unlock_read();
}

TEST(StorageLock, BlockingReaderWaitsBehindWaitingWriter) {
    StorageLock lock;
    lock.lock_read();
    // Each thread takes its turn number from this counter while it holds the lock, so the numbers
    // record the order of entry.
    std::atomic<int> order{0};
    std::atomic<int> writer_turn{0};
    std::atomic<int> reader_turn{0};
    std::thread writer([&] {
        lock.lock_write();
        writer_turn = ++order;
        lock.unlock_write();
    });
    wait_for_a_waiting_writer(lock);
    std::thread reader([&] {
        lock.lock_read();
        reader_turn = ++order;
        lock.unlock_read();
    });
    // Gives the reader time to reach lock_read. A reader let past the waiting writer would have
    // raised the counter to 1 by now.
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(order.load(), 0);
    lock.unlock_read();
    writer.join();
    reader.join();
    EXPECT_EQ(writer_turn.load(), 1);
    EXPECT_EQ(reader_turn.load(), 2);
}

TEST(StorageLock, ManyThreadsKeepTheStateConsistent) {
    StorageLock lock;
    // Plain integers on purpose: the lock alone protects them. Both rise within one write hold, so
    // a reader that finds them unequal has overlapped with a writer.
    std::int64_t a = 0;
    std::int64_t b = 0;
    std::atomic<bool> torn{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                lock.lock_write();
                ++a;
                ++b;
                lock.unlock_write();
            }
        });
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                lock.lock_read();
                if (a != b) {
                    torn = true;
                }
                lock.unlock_read();
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_FALSE(torn);
    // Four writer threads with 20000 rounds each make 80000. Two writers inside at once could lose
    // an increment and end lower.
    EXPECT_EQ(a, 80000);
}

TEST(StorageHandle, WriterFailingWhileHoldingPoisonsTheLock) {
    const TelemetryFile file = build(samples_with({0.0, 1.0}));
    // The exception starts while the guard is alive, so the guard is destroyed by unwinding and
    // the half-made change must not be read as a good state.
    try {
        auto guard = file.storage().write();
        guard->display_name = "half-changed";
        throw std::runtime_error("writer failed");
    } catch (const std::runtime_error&) {
    }
    // On a poisoned lock the try calls just report failure, while the blocking call ends the
    // process. EXPECT_DEATH runs that call in a child process, so the test itself survives.
    EXPECT_FALSE(file.storage().try_read());
    EXPECT_FALSE(file.try_is_complete());
    EXPECT_DEATH(file.sample_count(), "poisoned");
}

TEST(StorageHandle, WriterAlreadyFailingDoesNotPoison) {
    const TelemetryFile file = build(samples_with({0.0, 1.0}));
    // Takes the write guard inside a destructor that runs during unwinding. The guard begins and
    // ends with the same exception in flight, so its own write has not failed. A guard that asked
    // only whether an exception is in flight would poison the lock here.
    struct TakesLockWhileUnwinding {
        const TelemetryFile& file;
        ~TakesLockWhileUnwinding() { auto guard = file.storage().write(); }
    };
    try {
        TakesLockWhileUnwinding taker{file};
        throw std::runtime_error("already failing");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(file.storage().try_read());
    EXPECT_EQ(file.sample_count(), 2u);
}

TEST(StorageHandle, StateLivesUntilTheLastCopy) {
    std::weak_ptr<const std::vector<double>> timestamps;
    std::optional<TelemetryFile> second;
    {
        const TelemetryFile first = build(samples_with({0.0, 1.0, 2.0}));
        second = first;
        // The state copy is a temporary that ends with this statement. The weak pointer then
        // watches the timestamps without keeping them alive, so it expires once the files have let
        // go of them.
        timestamps = first.state_copy().timestamps;
        EXPECT_EQ(first.storage().use_count(), 2);
    }
    EXPECT_FALSE(timestamps.expired());
    EXPECT_EQ(second->sample_count(), 3u);
    second.reset();
    EXPECT_TRUE(timestamps.expired());
}

}  // namespace
}  // namespace kelvanor::telemetry

namespace kelvanor::telemetry {
namespace {

using namespace testing;

TEST(StorageHandle, ReadersSeeConsistentStatesWhileAWriterAppends) {
    std::vector<TelemetryChannel> channels;
    for (const char* name : {"speed", "heading", "latitude", "longitude", "distance"}) {
        channels.push_back(
            {ChannelValues::empty(ChannelType::Float), named(name), CanonicalUnit::None});
    }
    auto parts = TelemetryStreamParts::with_names(MandatoryChannelNames::for_system("t"));
    parts.channels = std::move(channels);
    const TelemetryFile file = *TelemetryFile::from_stream_parts(std::move(parts));

    std::atomic<bool> done{false};
    std::atomic<bool> inconsistent{false};
    std::thread writer([&] {
        for (int i = 0; i < 3000; ++i) {
            // One write hold covers the whole row: time, id, revision and a value for each
            // channel. Releasing it between the pushes would let a reader copy columns of unequal
            // length.
            auto guard = file.storage().write();
            TelemetryFileState& state = guard.state();
            make_unique_value(state.timestamps).push_back(i * 0.01);
            make_unique_value(state.sample_ids).push_back(static_cast<std::uint64_t>(i));
            make_unique_value(state.sample_revisions).push_back(1);
            for (TelemetryChannel& channel : state.channels_for_append()) {
                channel.values.push_float(static_cast<double>(i));
            }
        }
        done = true;
    });
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r) {
        readers.emplace_back([&] {
            while (!done) {
                // The checks below run on a copy while the writer goes on appending, so later rows
                // must not show up in it.
                const TelemetryFileState copy = file.state_copy();
                const std::uint64_t n = copy.sample_count();
                for (const TelemetryChannel& channel : *copy.channels) {
                    if (channel.values.size() != n) {
                        inconsistent = true;
                    }
                }
                // Channel 4 is the distance column, the last name in the list above. The position
                // lies midway between the last two rows, for example 8.5 for 10 rows, so it needs
                // at least two rows and both neighbours present.
                if (n > 1 && !copy.value_at(static_cast<double>(n - 1) - 0.5, 4).is_present()) {
                    inconsistent = true;
                }
                (void)file.try_is_complete();
            }
        });
    }
    writer.join();
    for (auto& reader : readers) {
        reader.join();
    }
    EXPECT_FALSE(inconsistent);
    EXPECT_EQ(file.sample_count(), 3000u);
    // Row i holds distance i, so 1500.5 lies midway between rows 1500 and 1501 and the fractional
    // index equals the distance.
    EXPECT_EQ(file.fractional_index_at_distance(1500.5), 1500.5);
}

}  // namespace
}  // namespace kelvanor::telemetry
