#pragma once
// The threads that run device transfers, two of them, apart from every other pool of the
// program so that a slow device never holds up other background work. Shutting down lets the
// running transfers end (they are cancelled first by their owner) and waits for them at most
// the given time; threads still busy then are left to end on their own.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace kelvanor::desk {

inline constexpr std::size_t download_runtime_threads = 2;

class DownloadRuntime {
  public:
    explicit DownloadRuntime(std::size_t threads = download_runtime_threads);
    ~DownloadRuntime();
    DownloadRuntime(const DownloadRuntime&) = delete;
    DownloadRuntime& operator=(const DownloadRuntime&) = delete;

    // Queues the work; after shutdown it is dropped.
    void spawn(std::function<void()> work);
    // Whether every thread ended within the deadline.
    bool shutdown(std::chrono::milliseconds deadline);

  private:
    struct Shared {
        std::mutex mutex;
        std::condition_variable changed;
        std::deque<std::function<void()>> queue;
        std::size_t running = 0;
        bool stopping = false;
    };
    static void work_loop(const std::shared_ptr<Shared>& shared);

    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
    std::vector<std::thread> threads_;
};

}  // namespace kelvanor::desk
