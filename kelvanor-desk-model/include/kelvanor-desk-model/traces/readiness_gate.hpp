#pragma once
// The gate a trace built ahead of being shown puts in front of its computations: each of them
// waits on it, runs once the trace is swapped in (the gate opens) and gives no result when the
// trace is dropped first (the gate is abandoned). The gate is a one-shot latch whose watcher
// looks at it on a pool thread, at once and then every 25 ms on the pool's timer, so every
// waiter wakes at the same look, within 25 ms of the change; the UI thread pays nothing while
// the gate stays shut, and the waits never block it and resume on its executor.

#include <coroutine>
#include <optional>
#include <utility>

#include "kelvanor-application/activation/activation.hpp"
#include "ui-framework/app.hpp"
#include "ui-framework/executor.hpp"
#include "ui-framework/task.hpp"

namespace kelvanor::desk::traces {

// What a computation carries: a waiter on the gate and the executor its wait resumes on.
class ReadinessGate {
  public:
    ReadinessGate(application::ActivationWaiter waiter, kui::ForegroundExecutor& executor)
        : waiter_(std::move(waiter)), executor_(&executor) {}

    struct Wait {
        application::ActivationWaiter waiter;
        kui::ForegroundExecutor* executor;
        bool await_ready() const { return waiter.closed(); }
        template <class P>
        void await_suspend(std::coroutine_handle<P> h) {
            waiter.when_closed([executor = executor, h, life = kui::life_of(h)] {
                executor->post([h, life] {
                    if (life->alive)
                        h.resume();
                });
            });
        }
        // True when the gate was opened.
        bool await_resume() const { return !waiter.answer(); }
    };
    // `co_await gate.wait()`: true once the gate is open, false when it was abandoned.
    Wait wait() const { return {waiter_, executor_}; }

  private:
    application::ActivationWaiter waiter_;
    kui::ForegroundExecutor* executor_;
};

// The trace's own hold on its gate: dropping it abandons the gate unless it was opened.
class ReadinessHandle {
  public:
    ReadinessHandle() = default;
    ReadinessHandle(application::Activation owner, ReadinessGate gate)
        : owner_(std::move(owner)), gate_(std::move(gate)) {}
    // A handle moved from holds no gate.
    ReadinessHandle(ReadinessHandle&& other) noexcept
        : owner_(std::exchange(other.owner_, std::nullopt)),
          gate_(std::exchange(other.gate_, std::nullopt)) {}
    ReadinessHandle& operator=(ReadinessHandle&& other) noexcept {
        if (this != &other) {
            owner_ = std::exchange(other.owner_, std::nullopt);
            gate_ = std::exchange(other.gate_, std::nullopt);
        }
        return *this;
    }

    const std::optional<ReadinessGate>& gate() const { return gate_; }
    // Opens the gate and lets go of it.
    void open() {
        if (owner_)
            owner_->activate();
        let_go();
    }
    // Abandons the gate unopened and lets go of it.
    void release() { let_go(); }

  private:
    void let_go() {
        owner_.reset();
        gate_.reset();
    }

    std::optional<application::Activation> owner_;
    std::optional<ReadinessGate> gate_;
};

// A new pending gate for background work a view starts, its watcher looking at it on the app's
// background executor until the gate is opened or abandoned.
ReadinessHandle start_activation_gate(kui::App& app);

}  // namespace kelvanor::desk::traces
