#pragma once
// One preparation of an assistant command counted as running work on the access gate, from its
// first step until it ends, however it ends (finished, failed or dropped mid-way).

#include "kelvanor-application/responsiveness/responsiveness.hpp"

namespace kelvanor::application {

class RunningWork {
  public:
    explicit RunningWork(const Responsiveness* gate) : gate_(gate) {
        if (gate_ != nullptr)
            gate_->running_work.fetch_add(1, std::memory_order_relaxed);
    }
    ~RunningWork() {
        if (gate_ != nullptr)
            gate_->running_work.fetch_sub(1, std::memory_order_relaxed);
    }
    RunningWork(const RunningWork&) = delete;
    RunningWork& operator=(const RunningWork&) = delete;

  private:
    const Responsiveness* gate_;
};

}  // namespace kelvanor::application
