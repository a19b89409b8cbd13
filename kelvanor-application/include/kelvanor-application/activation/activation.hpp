#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace kelvanor::application {

inline constexpr std::uint8_t activation_pending = 0;
inline constexpr std::uint8_t activation_abandoned = 1;
inline constexpr std::uint8_t activation_activated = 2;
inline constexpr std::chrono::milliseconds activation_watch_period{25};

// The shared part of one latch: its state and the signal that closes when
// the last sending end (owner or watcher) lets go.
struct ActivationShared {
    std::atomic<std::uint8_t> state{activation_pending};
    std::atomic<bool> closed{false};
    std::mutex wakes_mutex;
    // Run once, on the thread that closes the signal.
    std::vector<std::function<void()>> wakes;
};

// A sending end; the signal closes with the last one.
class ActivationSender {
  public:
    explicit ActivationSender(std::shared_ptr<ActivationShared> shared);
    ~ActivationSender();

  private:
    std::shared_ptr<ActivationShared> shared_;
};

// A waiter; copies wait on the same latch.
class ActivationWaiter {
  public:
    explicit ActivationWaiter(std::shared_ptr<ActivationShared> shared)
        : shared_(std::move(shared)) {}
    bool closed() const { return shared_->closed.load(std::memory_order_acquire); }
    // Runs `wake` once the signal has closed: at once when it already has, else on the thread
    // that lets go of the last sending end. An executor's waiters post their resumption from it.
    void when_closed(std::function<void()> wake) const;
    // True when the latch was abandoned, false when activated (or left pending by senders that
    // all went away). Final once the signal has closed.
    bool answer() const { return shared_->state.load() == activation_abandoned; }

  private:
    std::shared_ptr<ActivationShared> shared_;
};

// The watcher: while the latch is pending it is looked at every 25 ms by its
// executor's timer; once the latch has moved it closes the signal, which
// wakes every waiter at once.
class ActivationWatcher {
  public:
    ActivationWatcher(std::shared_ptr<ActivationShared> shared,
                      std::shared_ptr<ActivationSender> sender)
        : shared_(std::move(shared)), sender_(std::move(sender)) {}
    // Call every 25 ms; false once the watcher has ended.
    bool tick();

  private:
    std::shared_ptr<ActivationShared> shared_;
    std::shared_ptr<ActivationSender> sender_;
};

// The owner's handle; dropping it before activate abandons the latch.
class Activation {
  public:
    struct Parts;
    static Parts create();

    Activation(Activation&&) = default;
    // The latch held before is abandoned, as when it is dropped.
    Activation& operator=(Activation&& other) noexcept;
    ~Activation();

    // Gives the previous state: 0 when this call activated, 1 when abandoned before.
    std::uint8_t activate();

  private:
    Activation(std::shared_ptr<ActivationShared> shared, std::shared_ptr<ActivationSender> sender)
        : shared_(std::move(shared)), sender_(std::move(sender)) {}
    void abandon();
    std::shared_ptr<ActivationShared> shared_;
    std::shared_ptr<ActivationSender> sender_;
};

struct Activation::Parts {
    Activation owner;
    ActivationWaiter waiter;
    ActivationWatcher watcher;
};

}  // namespace kelvanor::application
