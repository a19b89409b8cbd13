#pragma once
// The cloud calls that a caller waits for only so long run on the cloud's two I/O workers; one
// that outlived its time limit runs on there to its end.

#include <chrono>
#include <functional>

namespace kelvanor::desk {

// Waits until no such call is left, or the time has passed, and then ends and joins the
// workers; true when none is left. A process waits for them before it ends: a call still
// inside its HTTP exchange while the process's statics go would use what is already gone. A
// later call starts the workers again.
bool wait_for_overdue_cloud_calls(std::chrono::milliseconds patience);

// Runs `call` on an I/O worker and waits at most `limit` for it; true when it ended in time. A
// call still running then finishes on its own, holding only what it was given; one not begun by
// then never begins.
bool run_cloud_call_within(std::chrono::milliseconds limit, std::function<void()> call);

}  // namespace kelvanor::desk
