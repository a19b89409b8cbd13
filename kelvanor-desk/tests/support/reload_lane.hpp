#pragma once
// The script reload lane driven by a test in place of its pump.

namespace kui {
class App;
}

namespace kelvanor::desk::testing {

// Runs the lane's steps, each job on this thread, until the lane is idle; the number of steps it
// took, or 501 when it was still busy after 500.
int drive_reload_lane_to_idle(kui::App& app);

}  // namespace kelvanor::desk::testing
