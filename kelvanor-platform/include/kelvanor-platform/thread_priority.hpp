#pragma once

namespace kelvanor::platform {

// The nice value a thread of below-normal priority runs at: it yields to the UI thread and to
// normal work, yet still runs promptly on an idle machine.
inline constexpr int below_normal_nice = 5;

// Lowers the calling thread (only it) to below-normal priority. A hint: a refusal leaves the
// thread as it was.
void lower_current_thread_priority();

}  // namespace kelvanor::platform
