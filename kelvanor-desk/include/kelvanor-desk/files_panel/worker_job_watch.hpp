#pragma once
// A job spawned on the analysis service's loop can be dropped with that loop before it runs or
// answers; whoever waits for it on the UI thread would wait for ever. The job holds a ticket
// and marks it answered before it posts its answer; the UI thread looks a few times a second
// whether the ticket went without an answer, and then calls `dropped` once.

#include <atomic>
#include <functional>
#include <memory>

#include "ui-framework/app.hpp"

namespace kelvanor::desk {

class WorkerJobTicket {
  public:
    struct State {
        std::atomic<bool> gone = false;
        std::atomic<bool> answered = false;
    };
    explicit WorkerJobTicket(std::shared_ptr<State> state) : state_(std::move(state)) {}
    WorkerJobTicket(const WorkerJobTicket&) = delete;
    WorkerJobTicket& operator=(const WorkerJobTicket&) = delete;
    ~WorkerJobTicket() { state_->gone.store(true); }

    // Called on the job's thread before its answer is posted.
    void answered() { state_->answered.store(true); }

  private:
    std::shared_ptr<State> state_;
};

// The ticket for the job to hold; `dropped` runs on the UI thread if it goes unanswered.
std::shared_ptr<WorkerJobTicket> watch_worker_job(kui::App& app, std::function<void()> dropped);

}  // namespace kelvanor::desk
