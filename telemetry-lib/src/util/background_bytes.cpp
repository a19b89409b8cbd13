#include "telemetry-lib/util/background_bytes.hpp"

#include <chrono>

namespace kelvanor::telemetry {

namespace {

// Smaller pieces wait for the ones that follow them before they are queued.
constexpr std::size_t gather_bytes = 4096;
// How long a side checks again and again before it sleeps: longer than the
// pause between two frames, shorter than anything a person notices.
constexpr std::chrono::microseconds spin_time{200};

void pause_briefly() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

// Checks `ready` for up to spin_time; whether it became true.
template <typename Ready>
bool spin_until(Ready& ready) {
    const auto until = std::chrono::steady_clock::now() + spin_time;
    while (true) {
        for (int i = 0; i < 64; ++i) {
            if (ready()) {
                return true;
            }
            pause_briefly();
        }
        if (std::chrono::steady_clock::now() >= until) {
            return false;
        }
        // On a busy machine the core goes to whoever waits for it.
        std::this_thread::yield();
    }
}

}  // namespace

BackgroundBytes::BackgroundBytes(Consumer consume)
    : consume_(std::move(consume)), thread_([this] { run(); }) {}

BackgroundBytes::~BackgroundBytes() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    thread_wake_.notify_one();
    thread_.join();
}

void BackgroundBytes::update(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) {
        return;
    }
    handed_over_ += bytes.size();
    if (!gathered_.empty() && gathered_.data() + gathered_.size() == bytes.data()) {
        gathered_ =
            std::span<const std::uint8_t>(gathered_.data(), gathered_.size() + bytes.size());
    } else {
        queue_gathered();
        gathered_ = bytes;
    }
    if (gathered_.size() >= gather_bytes) {
        queue_gathered();
    }
}

void BackgroundBytes::queue_gathered() {
    if (gathered_.empty()) {
        return;
    }
    if (queued_ - taken_.load() == queue_size) {
        const std::lock_guard consuming(consuming_);
        consume_next();
    }
    queue_[queued_ % queue_size] = gathered_;
    ++queued_;
    gathered_ = {};
    published_.store(queued_);
    // Paired with the thread's announcing its sleep before it looks again.
    if (thread_sleeps_.load()) {
        { const std::lock_guard lock(mutex_); }
        thread_wake_.notify_one();
    }
}

bool BackgroundBytes::consume_next() {
    const std::uint64_t taken = taken_.load();
    if (taken == published_.load()) {
        return false;
    }
    const std::span<const std::uint8_t> bytes = queue_[taken % queue_size];
    consume_(bytes);
    taken_.store(taken + 1);
    consumed_.fetch_add(bytes.size());
    return true;
}

void BackgroundBytes::wait_for(std::uint64_t count) {
    if (count > handed_over_ - gathered_.size()) {
        queue_gathered();
    }
    if (consumed_.load() >= count) {
        return;
    }
    // Blocks while the thread consumes a piece, then takes over from it.
    const std::lock_guard consuming(consuming_);
    while (consumed_.load() < count && consume_next()) {
    }
}

void BackgroundBytes::wait() {
    wait_for(handed_over_);
}

template <typename Ready>
void BackgroundBytes::thread_wait(Ready ready) {
    if (spin_until(ready)) {
        return;
    }
    std::unique_lock lock(mutex_);
    thread_sleeps_ = true;
    thread_wake_.wait(lock, ready);
    thread_sleeps_ = false;
}

void BackgroundBytes::run() {
    while (true) {
        thread_wait([&] { return stopping_.load() || published_.load() != taken_.load(); });
        // Whatever is still queued when the owner goes is of no use to it.
        if (stopping_.load()) {
            return;
        }
        const std::lock_guard consuming(consuming_);
        consume_next();
    }
}

}  // namespace kelvanor::telemetry
