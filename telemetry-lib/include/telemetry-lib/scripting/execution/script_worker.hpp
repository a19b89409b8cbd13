#pragma once

#include <chrono>

#include <memory>
#include <optional>
#include <system_error>

#include "telemetry-lib/scripting/execution/execution_reply.hpp"

namespace kelvanor::telemetry::scripting {

// The error of an evaluation whose thread could not be started: "Could not
// start a telemetry script worker: " and the reason.
ScriptError script_worker_start_failure(const std::system_error& error);

// A "telemetry-script" thread that owns one prepared run and answers
// execution requests in order, for an outing that may grow between them.
// Requests never block the caller: each returns a reply to look at or wait
// on. A failed run answers every later request with its error. Dropping the
// last handle takes no more requests: the running one finishes, those queued
// are still answered over the same run, and then the thread ends. Each script
// call stays bound by the run's time limit, so a closed worker always ends.
// When the process ends, every run still going is cancelled and its thread
// joined before any static object is destroyed.
class ScriptWorker {
  public:
    ~ScriptWorker();
    ScriptWorker(const ScriptWorker&) = delete;
    ScriptWorker& operator=(const ScriptWorker&) = delete;

    // Never fails: the reason a thread could not start is logged, and every
    // request finds the worker closed.
    static std::shared_ptr<ScriptWorker> start(OutingRunRequest request);

    // Queues a pass over the outing's rows as they are when it runs, with the
    // laps and reference the pass compares against.
    std::shared_ptr<const ExecutionReply> execute(TelemetryFile outing, bool final,
                                                  std::optional<std::size_t> row_limit = {},
                                                  ExecutionLaps laps = {});

    struct Queue;

  private:
    explicit ScriptWorker(std::shared_ptr<Queue> queue);
    std::shared_ptr<Queue> queue_;
};

// Waits until every worker thread has ended, or the time has passed; true when none is left.
// Defined beside the record of the process's script threads (script_threads.cpp).
bool wait_for_script_workers(std::chrono::milliseconds patience);

}  // namespace kelvanor::telemetry::scripting
