#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "kelvanor-media/cancel_flag.hpp"

namespace kelvanor::media {

// What the UI asks of a clip's video worker. Every field is atomic: the UI
// thread writes the target before it increments the generation, and the worker
// reads the generation first, so a newer target always wins. The UI never
// waits here; the wake-up only unparks the worker.
struct VideoRequest {
    explicit VideoRequest(CancelFlag cancel_flag) : cancel(std::move(cancel_flag)) {}

    CancelFlag cancel;
    std::atomic<std::int64_t> target_us{0};
    std::atomic<std::uint64_t> generation{0};
    // The generation the worker last finished with: equal to `generation` once it has
    // delivered all it can for the newest target (nothing, past the video's end).
    std::atomic<std::uint64_t> served_generation{0};
    std::atomic<std::int64_t> forward_window_us{1'000'000};
    std::atomic<std::int64_t> speed_permille{1000};

    bool cancelled() const { return cancel->load(std::memory_order_acquire); }
    bool served() const {
        return served_generation.load(std::memory_order_acquire) ==
               generation.load(std::memory_order_acquire);
    }

    // Asks for the frame at this position and wakes the worker.
    void request_position(std::int64_t position_us);
    // Sets the cancel flag and wakes the worker so that it ends.
    void cancel_and_wake();
    void wake();
    // Parks the calling worker until the generation differs from `last_seen`
    // or the clip is cancelled.
    void park_while_unchanged(std::uint64_t last_seen);

  private:
    std::mutex mutex_;
    std::condition_variable woken_;
};

}  // namespace kelvanor::media
