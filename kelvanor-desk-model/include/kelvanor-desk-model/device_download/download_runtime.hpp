#pragma once
// The runtime that device transfers run on: exactly two threads ("kelvanor-dl"), apart from
// every other pool of the program so that a slow device never holds up other background work.
// No transfer blocks a thread: each worker drives its transfers through one libcurl multi
// handle, waking for their sockets and libcurl's timers, and at least every 50 ms while it has
// transfers, when it asks each whether it must stop. So any number of downloads run side by
// side, and a device that keeps silent holds up only its own. Work handed to the runtime runs on
// the less busy worker, between those steps, and must not block either.
//
// Shutting down refuses new work, lets what runs end (transfers are cancelled first by their
// owner) and waits for it at most the given time; a worker still busy then is left to end on its
// own.

#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace kelvanor::desk {

class DownloadWorker;

class DownloadRuntime {
  public:
    static constexpr std::size_t worker_count = 2;

    // Starts the workers; the error says why one could not be started.
    static std::expected<std::unique_ptr<DownloadRuntime>, std::string> start();
    ~DownloadRuntime();
    DownloadRuntime(const DownloadRuntime&) = delete;
    DownloadRuntime& operator=(const DownloadRuntime&) = delete;

    // Runs the work on the less busy worker; after shutdown it is dropped.
    void spawn(std::function<void(DownloadWorker&)> work);
    // Whether all work and every transfer ended within the deadline.
    bool shutdown(std::chrono::milliseconds deadline);

  private:
    class Worker;
    struct Shared;

    explicit DownloadRuntime(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

    std::shared_ptr<Shared> shared_;
    std::vector<std::thread> threads_;
};

}  // namespace kelvanor::desk
