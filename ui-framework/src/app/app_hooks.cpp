/*
 * Runs the foreground work that is ready and reports how long it took, but only if any ran.
 */
#include "ui-framework/app_hooks.hpp"

#include "ui-framework/executor.hpp"

namespace kui {

bool run_ui_step(App& app) {
    const Instant start = std::chrono::steady_clock::now();
    if (!app.foreground().run_ready())
        return false;
    run_step_timing_hook(app, start, std::chrono::steady_clock::now() - start);
    return true;
}

}  // namespace kui
