/*
 * Lets one job at a time hold a permit on a shared gate; destroying the permit frees the gate, and
 * closing it turns away waiters and later callers.
 */
#include "kelvanor-application/scripts/library_job_gate.hpp"

namespace kelvanor::application {

LibraryJobGate::Permit::~Permit() {
    if (gate_)
        gate_->release();
}

std::optional<LibraryJobGate::Permit> LibraryJobGate::acquire(
    const std::shared_ptr<LibraryJobGate>& gate) {
    std::unique_lock lock(gate->mutex_);
    gate->changed_.wait(lock, [&] { return gate->closed_ || !gate->held_; });
    // Closing wins even when the permit is free; a permit already handed out is not taken back.
    if (gate->closed_)
        return std::nullopt;
    gate->held_ = true;
    return Permit(gate);
}

void LibraryJobGate::close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    changed_.notify_all();
}

void LibraryJobGate::release() {
    {
        std::lock_guard lock(mutex_);
        held_ = false;
    }
    changed_.notify_all();
}

}  // namespace kelvanor::application
