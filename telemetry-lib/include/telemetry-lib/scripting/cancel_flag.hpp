#pragma once

#include <atomic>
#include <memory>

namespace kelvanor::telemetry::scripting {

// A cancellation flag shared between the thread that asks for a stop and the
// thread that runs the script.
using CancelFlag = std::shared_ptr<std::atomic<bool>>;

// The calling thread's cancellation flag slot: nothing, or the flag of the run
// in progress. Engines read it when they compile and when they are created.
CancelFlag current_cancel_flag();

// Puts a flag (or nothing) into the calling thread's slot and returns the one
// that was there.
CancelFlag swap_thread_cancel_flag(CancelFlag flag);

// True when the calling thread's slot holds a flag that is set.
bool thread_cancel_requested();

}  // namespace kelvanor::telemetry::scripting
