#pragma once
// The stop signal of a live attachment, a link or an attempt: any holder may cancel it from any
// thread; a child token ends with its parent; a waiter registers a wake-up that runs once, at
// the cancellation (at once when the token is already cancelled).

#include <cstdint>
#include <functional>
#include <memory>

namespace kelvanor::desk::live_telemetry {

class CancellationToken {
  public:
    CancellationToken();

    void cancel() const;
    bool is_cancelled() const;
    // A token cancelled with this one (and on its own without touching this one).
    CancellationToken child() const;
    // Runs `wake` once when the token is cancelled; returns an id for `forget`.
    std::uint64_t on_cancel(std::function<void()> wake) const;
    void forget(std::uint64_t id) const;

    friend bool operator==(const CancellationToken& a, const CancellationToken& b) {
        return a.state_ == b.state_;
    }

  private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace kelvanor::desk::live_telemetry
