#pragma once
// Whether a deferred UI-thread step may run now: one step per frame of the main window, a pause
// after each step as long as it took, and only cheap steps while the person interacts (a drag
// held still included). The window draws only when something in it changed, so after a step that
// changed nothing visible its next frame may be long in coming: once the main window has begun no
// frame for `frame_wait_bound`, the step waits only for the pause after the previous one.

#include <chrono>

#include "kelvanor-application/responsiveness/responsiveness.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

// Two frames at the window's frame rate.
inline constexpr std::chrono::milliseconds frame_wait_bound{33};

// Background work, or work for the assistant (refused while assistant access is off).
enum class StepWork { background, assistant };

bool ui_step_allowed(const kui::App& app, application::Responsiveness& tracker, StepWork work);

// The same from the tracker alone, safe on any thread: the input under way is not looked at.
bool ui_step_admitted(application::Responsiveness& tracker, StepWork work);

}  // namespace kelvanor::desk
