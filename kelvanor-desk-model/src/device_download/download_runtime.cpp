#include "kelvanor-desk-model/device_download/download_runtime.hpp"

#include <pthread.h>

namespace kelvanor::desk {

DownloadRuntime::DownloadRuntime(std::size_t threads) {
    for (std::size_t i = 0; i < threads; ++i) {
        threads_.emplace_back([shared = shared_] { work_loop(shared); });
        pthread_setname_np(threads_.back().native_handle(), "kelvanor-dl");
    }
}

DownloadRuntime::~DownloadRuntime() {
    (void)shutdown(std::chrono::milliseconds(0));  // nothing to wait for once no one holds it
}

void DownloadRuntime::work_loop(const std::shared_ptr<Shared>& shared) {
    std::unique_lock lock(shared->mutex);
    while (true) {
        shared->changed.wait(lock, [&] { return shared->stopping || !shared->queue.empty(); });
        if (shared->queue.empty())
            break;  // stopping, and nothing left that was queued before
        auto work = std::move(shared->queue.front());
        shared->queue.pop_front();
        ++shared->running;
        lock.unlock();
        work();
        lock.lock();
        --shared->running;
        shared->changed.notify_all();
    }
    --shared->running;  // counted as running until it ends: shutdown waits for the threads
    shared->changed.notify_all();
}

void DownloadRuntime::spawn(std::function<void()> work) {
    {
        std::lock_guard lock(shared_->mutex);
        if (shared_->stopping)
            return;
        shared_->queue.push_back(std::move(work));
    }
    shared_->changed.notify_one();
}

bool DownloadRuntime::shutdown(std::chrono::milliseconds deadline) {
    if (threads_.empty())
        return true;
    bool ended = false;
    {
        std::unique_lock lock(shared_->mutex);
        shared_->stopping = true;
        shared_->queue.clear();  // what has not started is not started any more
        shared_->running += threads_.size();
        shared_->changed.notify_all();
        ended = shared_->changed.wait_for(lock, deadline, [&] { return shared_->running == 0; });
    }
    for (auto& thread : threads_) {
        if (ended)
            thread.join();
        else
            thread.detach();  // the shared state lives on with it
    }
    threads_.clear();
    return ended;
}

}  // namespace kelvanor::desk
