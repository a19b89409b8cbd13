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
// A caller that has to wait consumes the waiting pieces itself, in their
// order, rather than sit idle: on a machine too busy to run the thread soon,
// the work is done as it would be without one. Waking a sleeping thread costs
// as much as hashing several KiB, so the thread checks for new pieces for a
// short while before it sleeps.
class BackgroundBytes {
  public:
    using Consumer = std::function<void(std::span<const std::uint8_t>)>;

    explicit BackgroundBytes(Consumer consume);
    BackgroundBytes(const BackgroundBytes&) = delete;
    BackgroundBytes& operator=(const BackgroundBytes&) = delete;
    // Stops the thread; bytes not yet consumed are dropped.
    ~BackgroundBytes();

    // Hands bytes over and returns at once. Pieces that directly follow each
    // other in memory are gathered into one.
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
    // The next queued piece, consumed by whoever holds consuming_; false when
    // none is queued.
    bool consume_next();
    template <typename Ready>
    void thread_wait(Ready ready);
    void run();

    // The owner's alone.
    std::span<const std::uint8_t> gathered_;
    std::uint64_t handed_over_ = 0;
    std::uint64_t queued_ = 0;  // pieces queued so far

    // Shared: a ring of pieces, written by the owner and consumed by the
    // thread or, while it waits, by the owner.
    std::array<std::span<const std::uint8_t>, queue_size> queue_{};
    std::atomic<std::uint64_t> published_{0};  // pieces the owner has queued
    std::atomic<std::uint64_t> taken_{0};      // pieces consumed
    std::atomic<std::uint64_t> consumed_{0};   // bytes consumed
    std::atomic<bool> stopping_{false};
    std::atomic<bool> thread_sleeps_{false};
    std::mutex consuming_;  // held by whichever side consumes a piece
    std::mutex mutex_;      // for the thread's sleep
    std::condition_variable thread_wake_;
    Consumer consume_;
    std::thread thread_;
};

}  // namespace kelvanor::telemetry
