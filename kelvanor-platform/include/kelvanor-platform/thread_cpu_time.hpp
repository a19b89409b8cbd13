#pragma once

#include <chrono>

// The processor time the calling thread has used so far, for measuring how much of it one piece
// of work takes (the difference of two readings).
namespace kelvanor::platform {

// Zero when the system cannot tell.
std::chrono::nanoseconds thread_cpu_time();

}  // namespace kelvanor::platform
