#pragma once

#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "telemetry-lib/scripting/execution/execution_reply.hpp"

namespace kelvanor::telemetry::scripting {

// One script run over one outing part that may still grow. Each time it is
// handed the part it goes on over the rows added since, on a
// "telemetry-script" thread that lives while it has rows to run; a part
// still being received leaves its newest rows and on_end to a later hand.
// The handle holds the run's cancellation token: dropping the last handle or
// calling cancel() stops the run at its next poll. Nothing blocks on the run
// except wait().
class ScriptEvaluation {
  public:
    ~ScriptEvaluation();
    ScriptEvaluation(const ScriptEvaluation&) = delete;
    ScriptEvaluation& operator=(const ScriptEvaluation&) = delete;

    // A run that starts with the first part it is handed.
    static std::shared_ptr<ScriptEvaluation> start(OutingRunRequest request);

    // Hands the run the part as it is now, with the laps and reference it
    // compares against. The rows the part gained since the last hand (or its
    // end of reception) are run after any pass still running; a part that did
    // not change, or a run that finished or failed, runs nothing. A thread
    // that cannot start gives the run the error "Could not start a telemetry
    // script worker: " and the reason.
    void run_over(OutingPart part, ExecutionLaps laps = {});

    const std::string& name() const { return name_; }
    void cancel();
    // No pass is running or waiting to run.
    bool done() const;
    // The result of the newest pass that is over; nothing before the first.
    std::optional<OutingRunResult> result() const;
    // Blocks until every pass handed so far is over, and gives the last one's result.
    OutingRunResult wait() const;

    struct Shared;

  private:
    ScriptEvaluation(std::string name, std::shared_ptr<Shared> shared);
    std::string name_;
    std::shared_ptr<Shared> shared_;
};

}  // namespace kelvanor::telemetry::scripting
