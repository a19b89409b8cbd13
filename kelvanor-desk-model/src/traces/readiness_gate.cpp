#include "kelvanor-desk-model/traces/readiness_gate.hpp"

namespace kelvanor::desk::traces {

void ReadinessGate::settle(State state) {
    if (state_ != State::waiting)
        return;
    state_ = state;
    // Resumed on a later turn of the UI thread, not inside the update that settled the gate.
    for (auto& [handle, life] : std::exchange(waiters_, {})) {
        executor_->post([handle, life] {
            if (life->alive)
                handle.resume();
        });
    }
}

}  // namespace kelvanor::desk::traces
