#pragma once

namespace kelvanor::platform {

// The nice value a thread of below-normal priority runs at: it yields to the UI thread and to
// normal work, yet still runs promptly on an idle machine.
inline constexpr int below_normal_nice = 5;

// Lowers the calling thread (only it) to below-normal priority. A hint: a refusal leaves the
// thread as it was.
void lower_current_thread_priority();

// Puts the calling thread (only it) into background mode: it gives way in CPU and I/O to
// everything the user waits for. On Linux: batch scheduling, nice 19 and the idle I/O class. A
// hint like the above: each refused step leaves that part of the thread as it was.
void enter_background_thread_mode();

}  // namespace kelvanor::platform
