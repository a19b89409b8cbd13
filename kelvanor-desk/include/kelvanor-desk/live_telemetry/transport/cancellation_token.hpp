#pragma once
// A stop signal shared by everything one piece of live work started: any holder may cancel it,
// a child is cancelled with its parent (never the other way round), and waits end early once
// it is cancelled. Callbacks run once, on the cancelling thread.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace kelvanor::desk::live {

class CancellationToken {
  public:
    CancellationToken();
    CancellationToken child() const;
    void cancel() const;
    bool is_cancelled() const;
    // Waits up to `limit`; true when the token was cancelled by then.
    bool wait_for(std::chrono::steady_clock::duration limit) const;
    // Runs `callback` once the token is cancelled (at once when it already is); the returned
    // number withdraws it.
    std::uint64_t on_cancel(std::function<void()> callback) const;
    void forget(std::uint64_t registration) const;

    friend bool operator==(const CancellationToken& a, const CancellationToken& b) {
        return a.state_ == b.state_;
    }

  private:
    struct State;
    explicit CancellationToken(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
};

}  // namespace kelvanor::desk::live
