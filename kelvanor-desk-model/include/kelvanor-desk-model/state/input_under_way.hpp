#pragma once
// Input still under way counts as interaction when a deferred UI-thread step is about to ask
// whether it may run: a drag held still sends no input events, so the pacing would otherwise
// take it for idle once its interaction window has passed and run expensive steps during it.

#include "kelvanor-application/responsiveness/responsiveness.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

// Notes an interaction now when any window holds a drag in progress.
void note_input_under_way(const kui::App& app, application::Responsiveness& tracker);

}  // namespace kelvanor::desk
