#pragma once

#include <chrono>
#include <condition_variable>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>

#include "telemetry-lib/scripting/execution/script_outing_run.hpp"

namespace kelvanor::telemetry::scripting {

using OutingRunResult = std::expected<std::shared_ptr<const OutingRunOutput>, ScriptError>;

// The reply of a run that a worker delivers once; any thread may look or wait.
class ExecutionReply {
  public:
    void deliver(OutingRunResult result);
    bool done() const;
    std::optional<OutingRunResult> result() const;
    OutingRunResult wait() const;

  private:
    mutable std::mutex lock_;
    mutable std::condition_variable delivered_;
    std::optional<OutingRunResult> result_;
};

}  // namespace kelvanor::telemetry::scripting
