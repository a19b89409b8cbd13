#pragma once

#include <functional>

#include "telemetry-lib/scripting/cancel_flag.hpp"

namespace kelvanor::telemetry::scripting {

// The process's record of its script worker threads. Each is counted from its start until its
// work returns. When the process ends, every run still going is cancelled, every queue closed
// and every thread joined before any static object is destroyed (script_threads.cpp says why).
// wait_for_script_workers (script_worker.hpp) waits on this record.

// What a script thread does: its work, and how to make that work end. The work returns once its
// queue is closed and every queued request is answered.
struct ScriptThreadWork {
    std::move_only_function<void()> work;
    // Takes no more requests; called from another thread while the work runs.
    std::function<void()> close;
};

// The flag every script run of this process polls: set when the process ends.
const CancelFlag& process_end_cancel_flag();

// Starts the work on a new thread; false, with nothing started, once the process is ending.
// Throws std::system_error when the system refuses a thread.
bool start_script_thread(ScriptThreadWork work);

}  // namespace kelvanor::telemetry::scripting
