#pragma once
// A cloud runtime let go of by its owner runs on by itself until its jobs and session commands
// have ended. The process waits for those runtimes before its statics go, which their threads
// still use.

#include <chrono>

namespace kelvanor::desk {

// Waits until every runtime let go of has ended, or the time has passed; true when none is
// left.
bool wait_for_cloud_runtimes(std::chrono::milliseconds patience);
// For the process's end: gives the runtimes still running `patience` to end on their own, then
// cancels their jobs (each stops at its next check, leaving no unfinished file) and waits as
// long again. True when none is left.
bool end_cloud_runtimes(std::chrono::milliseconds patience);

}  // namespace kelvanor::desk
