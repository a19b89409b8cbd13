#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace kelvanor::mcp {

// Runs each task on a thread of its own at once: an idle thread takes it, or
// a new one is started. Idle threads wait a while for more work and then end,
// so a burst of requests costs no thread starts on the next burst. Tasks may
// block; nothing waits for them when the pool goes (each thread holds the
// pool's shared state, not the pool).
class WorkerPool {
  public:
    explicit WorkerPool(std::string thread_name);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void run(std::function<void()> task);

  private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

}  // namespace kelvanor::mcp
