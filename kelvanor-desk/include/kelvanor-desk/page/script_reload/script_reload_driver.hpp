#pragma once
// The task on the UI thread that paces the script reload lane: it wakes on a reload signal,
// runs one step, hands the step's job to the lane thread without waiting, awaits the answer
// (suspended, never blocking the UI thread), stores it for the next step and goes on, 20 ms
// between steps, until a step finds nothing left to do. A job the lane cannot take runs
// detached on the background executor instead and ends the pass. The driver ends when every
// sender of reload signals has been closed, and with it the lane thread's queue; at the app's
// end it is left suspended.

#include <memory>

#include "kelvanor-application/responsiveness/responsiveness.hpp"
#include "kelvanor-desk/bridge/script_reload_lane.hpp"
#include "kelvanor-desk/page/script_reload/reload_signal.hpp"
#include "kelvanor-desk/page/script_reload/script_reload_step.hpp"
#include "ui-framework/task.hpp"

namespace kelvanor::desk {

inline constexpr kui::Duration script_reload_pause = std::chrono::milliseconds(20);

struct ScriptReloadDriver {
    ReloadSignal::Receiver signals;
    ScriptReloadJobs::Sender jobs;
    std::shared_ptr<ScriptReloadReplies::Receiver> replies;
    // Step costs, the failure counter and whether deferred work may run now; may be empty.
    std::shared_ptr<application::Responsiveness> tracker;
};

kui::Task<void> run_script_reload_driver(ScriptReloadDriver driver, kui::App& app);

// Starts the lane once the application bridge is up: the wake channel (signalled at once when
// a reload is already pending), the selection generation that every membership or reference
// change of the lap selection raises, the lane thread and the driver. A second start replaces
// the wake sender, which ends the previous driver.
void start_script_reload_lane(kui::App& app);

// Rescans on every applied library scan and every change of the script settings.
void request_script_reload_on_script_changes(kui::App& app);

}  // namespace kelvanor::desk
