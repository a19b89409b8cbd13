#pragma once
// The cloud calls that outlived their time limit run on to their end on threads of their own.

#include <chrono>
#include <functional>

namespace kelvanor::desk {

// Waits until those calls have ended, or the time has passed; true when none is left. A process
// waits for them before it ends: a call still inside its HTTP exchange while the process's
// statics go would use what is already gone.
bool wait_for_overdue_cloud_calls(std::chrono::milliseconds patience);

// Runs `call` on a thread of its own and waits at most `limit` for it; true when it ended in
// time. A call still running then finishes on its own, holding only what it was given.
bool run_cloud_call_within(std::chrono::milliseconds limit, std::function<void()> call);

}  // namespace kelvanor::desk
