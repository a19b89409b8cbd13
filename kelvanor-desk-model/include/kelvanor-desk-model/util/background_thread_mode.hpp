#pragma once
// The nearest Linux has to the OS background processing mode for the calling thread: batch
// scheduling at the lowest CPU priority and the idle I/O class, so writes and preparations on it
// give way to everything the user is waiting for.

namespace kelvanor::desk {

void enter_background_thread_mode();

}  // namespace kelvanor::desk
