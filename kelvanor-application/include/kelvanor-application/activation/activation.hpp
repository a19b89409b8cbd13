#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "kelvanor-application/async/notifier.hpp"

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
    Notifier closed_signal;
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
    // True when the latch was abandoned, false when activated (or left pending
    // by senders that all went away).
    Task<bool> wait() const;
    // What `wait` answers, read at once: final once the latch has left pending, which a
    // task that runs the watcher itself knows when the watcher ends.
    bool answer() const { return shared_->state.load() == activation_abandoned; }

  private:
    std::shared_ptr<ActivationShared> shared_;
};

// The watcher: while the latch is pending it checks every 25 ms, then closes
// the signal, which wakes every waiter at once.
class ActivationWatcher {
  public:
    ActivationWatcher(std::shared_ptr<ActivationShared> shared,
                      std::shared_ptr<ActivationSender> sender)
        : shared_(std::move(shared)), sender_(std::move(sender)) {}
    // For a UI timer: call every 25 ms; false once the watcher has ended.
    bool tick();
    // For the event loop: runs until the latch leaves pending.
    Task<void> run();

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
    Activation& operator=(Activation&&) = default;
    ~Activation();

    // Gives the previous state: 0 when this call activated, 1 when abandoned before.
    std::uint8_t activate();

  private:
    Activation(std::shared_ptr<ActivationShared> shared, std::shared_ptr<ActivationSender> sender)
        : shared_(std::move(shared)), sender_(std::move(sender)) {}
    std::shared_ptr<ActivationShared> shared_;
    std::shared_ptr<ActivationSender> sender_;
};

struct Activation::Parts {
    Activation owner;
    ActivationWaiter waiter;
    ActivationWatcher watcher;
};

}  // namespace kelvanor::application
