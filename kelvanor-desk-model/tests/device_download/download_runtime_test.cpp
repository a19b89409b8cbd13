// The runtime of the device transfers: its work is shared out over its two threads, and once it
// has shut down it takes no more.
#include "kelvanor-desk-model/device_download/download_runtime.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

namespace kelvanor::desk {
namespace {

using namespace std::chrono_literals;

TEST(DownloadRuntime, WorkRunsOnItsTwoThreadsAndNoneIsTakenAfterShutdown) {
    auto runtime = DownloadRuntime::start();
    ASSERT_TRUE(runtime) << runtime.error();
    std::mutex mutex;
    std::set<std::thread::id> threads;
    std::atomic<int> ran{0};
    const auto work = [&](DownloadWorker&) {
        {
            std::lock_guard lock(mutex);
            threads.insert(std::this_thread::get_id());
        }
        std::this_thread::sleep_for(5ms);  // busy long enough for the next to go elsewhere
        ++ran;
    };
    for (int i = 0; i < 20; ++i)
        (*runtime)->spawn(work);
    EXPECT_TRUE((*runtime)->shutdown(10s));
    EXPECT_EQ(ran.load(), 20);
    EXPECT_EQ(threads.size(), DownloadRuntime::worker_count);
    EXPECT_FALSE(threads.contains(std::this_thread::get_id()));

    (*runtime)->spawn(work);
    EXPECT_TRUE((*runtime)->shutdown(1s));
    EXPECT_EQ(ran.load(), 20) << "work handed over after the shutdown is dropped";
}

}  // namespace
}  // namespace kelvanor::desk
