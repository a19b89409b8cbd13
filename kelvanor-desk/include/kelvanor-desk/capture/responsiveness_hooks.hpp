#pragma once
// Keeps the responsiveness tracker told of what the person does and what the windows draw: every
// user input notes an interaction (deferred work then yields to it), and every frame of the main
// window opens the next pacing slot (one deferred step per main-window frame) while any window's
// frame is noted as the last one; every window's frame is sampled with the processor time its
// construction and submission took, and every UI step with its end and duration.

#include <memory>

#include "kelvanor-application/responsiveness/responsiveness.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

void install_responsiveness_hooks(kui::App& app,
                                  std::shared_ptr<application::Responsiveness> tracker,
                                  kui::WindowHandle main_window);

}  // namespace kelvanor::desk
