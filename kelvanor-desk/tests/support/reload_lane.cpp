/*
 * Plays the pump's part for the reload lane: asks for a step, runs its job in place and hands the
 * reply back to the same slot, until a step comes back idle.
 */
#include "support/reload_lane.hpp"

#include <any>
#include <optional>

#include "kelvanor-desk/page/script_reload/script_reload_step.hpp"

namespace kelvanor::desk::testing {

int drive_reload_lane_to_idle(kui::App& app) {
    ReloadSlot slot;
    for (int steps = 1; steps <= 500; ++steps) {
        ReloadStep step = script_reload_step(slot, app);
        // The idle step counts too, so a lane with nothing to do returns 1.
        if (step.kind == ReloadStepKind::Idle)
            return steps;
        if (step.job) {
            // An empty result means the job did not finish; the reply then carries `done` false
            // and an empty `any`.
            std::optional<std::any> result = step.job->work();
            receive_reload_reply(slot,
                                 {.descriptor = step.job->descriptor,
                                  .done = result.has_value(),
                                  .generic = step.job->generic,
                                  .result = result ? std::move(*result) : std::any()},
                                 app);
        }
    }
    return 501;
}

}  // namespace kelvanor::desk::testing
