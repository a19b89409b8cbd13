#pragma once
// The gate a trace built ahead of being shown puts in front of its computations: each of them
// waits on it, runs once the trace is swapped in (the gate opens) and gives no result when the
// trace is dropped first (the gate closes unopened). UI thread only; the waits resume on the
// UI thread's executor.

#include <coroutine>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "ui-framework/executor.hpp"
#include "ui-framework/task.hpp"

namespace kelvanor::desk::traces {

class ReadinessGate {
  public:
    enum class State : std::uint8_t { waiting, opened, closed };

    explicit ReadinessGate(kui::ForegroundExecutor& executor) : executor_(&executor) {}

    State state() const { return state_; }
    // Lets every waiting computation run; later waits pass at once. A closed gate stays closed.
    void open() { settle(State::opened); }
    void close() { settle(State::closed); }

    struct Wait {
        std::shared_ptr<ReadinessGate> gate;
        bool await_ready() const { return gate->state_ != State::waiting; }
        template <class P>
        void await_suspend(std::coroutine_handle<P> h) {
            gate->waiters_.emplace_back(h, kui::life_of(h));
        }
        // True when the gate was opened.
        bool await_resume() const { return gate->state_ == State::opened; }
    };

  private:
    void settle(State state);

    kui::ForegroundExecutor* executor_;
    State state_ = State::waiting;
    std::vector<std::pair<std::coroutine_handle<>, std::shared_ptr<kui::TaskLife>>> waiters_;
};

// `co_await wait_until_ready(gate)`: true once the gate is open, false when it closed unopened.
inline ReadinessGate::Wait wait_until_ready(std::shared_ptr<ReadinessGate> gate) {
    return {std::move(gate)};
}

// The trace's own hold on its gate: dropping it closes the gate unless it was opened.
class ReadinessHandle {
  public:
    ReadinessHandle() = default;
    explicit ReadinessHandle(kui::ForegroundExecutor& executor)
        : gate_(std::make_shared<ReadinessGate>(executor)) {}
    ReadinessHandle(ReadinessHandle&& other) noexcept : gate_(std::exchange(other.gate_, {})) {}
    ReadinessHandle& operator=(ReadinessHandle&& other) noexcept {
        if (this != &other) {
            release();
            gate_ = std::exchange(other.gate_, {});
        }
        return *this;
    }
    ReadinessHandle(const ReadinessHandle&) = delete;
    ReadinessHandle& operator=(const ReadinessHandle&) = delete;
    ~ReadinessHandle() { release(); }

    const std::shared_ptr<ReadinessGate>& gate() const { return gate_; }
    // Opens the gate and lets go of it.
    void open() {
        if (gate_)
            gate_->open();
        gate_.reset();
    }
    // Closes the gate unopened and lets go of it.
    void release() {
        if (gate_)
            gate_->close();
        gate_.reset();
    }

  private:
    std::shared_ptr<ReadinessGate> gate_;
};

}  // namespace kelvanor::desk::traces
