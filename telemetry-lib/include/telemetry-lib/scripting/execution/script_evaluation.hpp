#pragma once

#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "telemetry-lib/scripting/execution/execution_reply.hpp"

namespace kelvanor::telemetry::scripting {

// One per-outing run on its own "telemetry-script" worker thread. The handle
// holds the run's cancellation token: dropping the last handle or calling
// cancel() stops the run at its next poll. Nothing blocks on the run except
// wait().
class ScriptEvaluation {
  public:
    ~ScriptEvaluation();
    ScriptEvaluation(const ScriptEvaluation&) = delete;
    ScriptEvaluation& operator=(const ScriptEvaluation&) = delete;

    // Starts the worker at once. A worker that cannot start gives the run the
    // error "Script worker closed".
    // `laps` carries the reference lap the run compares against.
    static std::shared_ptr<ScriptEvaluation> start(OutingRunRequest request, OutingPart part,
                                                   ExecutionLaps laps = {});

    const std::string& name() const { return name_; }
    void cancel();
    bool done() const;
    // The result once the run is over; nothing before.
    std::optional<OutingRunResult> result() const;
    // Blocks until the run is over.
    OutingRunResult wait() const;

    struct Shared;

  private:
    ScriptEvaluation(std::string name, std::shared_ptr<Shared> shared);
    std::string name_;
    std::shared_ptr<Shared> shared_;
};

}  // namespace kelvanor::telemetry::scripting
