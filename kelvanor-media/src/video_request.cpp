#include "kelvanor-media/video_request.hpp"

namespace kelvanor::media {

void VideoRequest::request_position(std::int64_t position_us) {
    target_us.store(position_us, std::memory_order_release);
    generation.fetch_add(1, std::memory_order_acq_rel);
    wake();
}

void VideoRequest::cancel_and_wake() {
    cancel->store(true, std::memory_order_release);
    wake();
}

void VideoRequest::wake() {
    // Taking the lock orders the wake-up after a worker that is about to park
    // has checked the generation.
    { std::lock_guard lock(mutex_); }
    woken_.notify_all();
}

void VideoRequest::park_while_unchanged(std::uint64_t last_seen) {
    std::unique_lock lock(mutex_);
    while (generation.load(std::memory_order_acquire) == last_seen && !cancelled()) {
        // The cancel flag may be set by a holder that does not wake us: look
        // again now and then.
        woken_.wait_for(lock, std::chrono::milliseconds(100));
    }
}

}  // namespace kelvanor::media
