#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include "kelvanor-application/async/runtime.hpp"

namespace kelvanor::application {

// Cancels the stream's pending operations when the time limit passes while the
// guard lives. An abandoned operation leaves the stream at an undefined
// position; callers close the stream afterwards.
class DeadlineGuard {
  public:
    DeadlineGuard(IpcStream& stream, std::chrono::nanoseconds limit);
    ~DeadlineGuard();
    DeadlineGuard(const DeadlineGuard&) = delete;
    DeadlineGuard& operator=(const DeadlineGuard&) = delete;

    bool expired() const { return state_->expired; }

  private:
    struct State {
        IpcStream* stream = nullptr;
        bool finished = false;
        bool expired = false;
    };
    std::shared_ptr<State> state_;
    std::optional<asio::steady_timer> timer_;
};

}  // namespace kelvanor::application
