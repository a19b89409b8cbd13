#pragma once
// The threads that run device transfers, apart from every other pool of the program so that a
// slow device never holds up other background work. Each transfer gets a thread of its own
// ("kelvanor-dl"), so any number of downloads run side by side and a device that keeps silent
// holds up only its own. The runtime counts the transfers that run: shutting down refuses new
// ones, lets the running ones end (they are cancelled first by their owner) and waits for them at
// most the given time; transfers still busy then are left to end on their own.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>

namespace kelvanor::desk {

class DownloadRuntime {
  public:
    DownloadRuntime() = default;
    ~DownloadRuntime();
    DownloadRuntime(const DownloadRuntime&) = delete;
    DownloadRuntime& operator=(const DownloadRuntime&) = delete;

    // Starts the work on a thread of its own; after shutdown it is dropped.
    void spawn(std::function<void()> work);
    // Whether every transfer ended within the deadline.
    bool shutdown(std::chrono::milliseconds deadline);

  private:
    struct Shared {
        std::mutex mutex;
        std::condition_variable changed;
        std::size_t running = 0;
        bool stopping = false;
    };
    static void run(const std::shared_ptr<Shared>& shared, std::function<void()> work);

    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

}  // namespace kelvanor::desk
