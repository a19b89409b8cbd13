#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <thread>

namespace kelvanor::telemetry {

// Hands bytes to a consumer that runs on a thread of its own (a hash, a file
// write), so that the caller can go on producing or consuming the next bytes
// meanwhile. The consumer sees the bytes in the order they were handed over,
// as one pass over them would. Handed-over bytes are not copied: the caller
// keeps them alive and unchanged until they are consumed (wait_for or wait).
//
// Waking a sleeping thread costs as much as hashing several KiB, so both sides
// spin for a short while before they sleep: while bytes keep coming, neither
// enters the kernel.
class BackgroundBytes {
  public:
    using Consumer = std::function<void(std::span<const std::uint8_t>)>;

    explicit BackgroundBytes(Consumer consume);
    BackgroundBytes(const BackgroundBytes&) = delete;
    BackgroundBytes& operator=(const BackgroundBytes&) = delete;
    // Stops the thread; bytes not yet consumed are dropped.
    ~BackgroundBytes();

    // Hands bytes over and returns at once (unless many pieces are still
    // waiting). Pieces that directly follow each other in memory are gathered
    // into one.
    void update(std::span<const std::uint8_t> bytes);
    // Returns once the first `count` bytes handed over have been consumed.
    void wait_for(std::uint64_t count);
    // Returns once every byte handed over has been consumed.
    void wait();
    // Bytes handed over so far.
    std::uint64_t handed_over() const { return handed_over_; }
    // Bytes consumed so far: the first this many handed over are free again.
    std::uint64_t consumed() const { return consumed_.load(); }

  private:
    static constexpr std::size_t queue_size = 64;

    void queue_gathered();
    template <typename Ready>
    void owner_wait(Ready ready);
    template <typename Ready>
    void thread_wait(Ready ready);
    void run();

    // The owner's alone.
    std::span<const std::uint8_t> gathered_;
    std::uint64_t handed_over_ = 0;
    std::uint64_t queued_ = 0;  // pieces queued so far

    // Shared: a ring of pieces, written by the owner and read by the thread.
    std::array<std::span<const std::uint8_t>, queue_size> queue_{};
    std::atomic<std::uint64_t> published_{0};  // pieces the owner has queued
    std::atomic<std::uint64_t> taken_{0};      // pieces the thread has consumed
    std::atomic<std::uint64_t> consumed_{0};   // bytes the thread has consumed
    std::atomic<bool> stopping_{false};
    std::atomic<bool> thread_sleeps_{false};
    std::atomic<bool> owner_sleeps_{false};
    std::mutex mutex_;
    std::condition_variable thread_wake_;
    std::condition_variable owner_wake_;
    Consumer consume_;
    std::thread thread_;
};

}  // namespace kelvanor::telemetry
