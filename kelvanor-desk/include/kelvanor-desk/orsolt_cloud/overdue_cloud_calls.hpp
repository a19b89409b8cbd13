#pragma once
// The cloud calls that outlived their time limit run on to their end on threads of their own.

#include <chrono>

namespace kelvanor::desk {

// Waits until those calls have ended, or the time has passed; true when none is left. A process
// waits for them before it ends: a call still inside its HTTP exchange while the process's
// statics go would use what is already gone.
bool wait_for_overdue_cloud_calls(std::chrono::milliseconds patience);

}  // namespace kelvanor::desk
