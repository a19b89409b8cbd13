#include "kelvanor-desk-model/state/ui_step_admission.hpp"

#include "kelvanor-desk-model/state/input_under_way.hpp"

namespace kelvanor::desk {
namespace {

// Whether the main window has begun a frame within `frame_wait_bound` of now.
bool main_window_drawing(const application::Responsiveness& tracker) {
    const std::uint64_t last = tracker.last_main_frame_us.load();
    const std::uint64_t now = tracker.now_us();
    constexpr auto bound_us = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(frame_wait_bound).count());
    return last != 0 && (now < last || now - last < bound_us);
}

}  // namespace

bool ui_step_allowed(const kui::App& app, application::Responsiveness& tracker, StepWork work) {
    note_input_under_way(app, tracker);
    return ui_step_admitted(tracker, work);
}

bool ui_step_admitted(application::Responsiveness& tracker, StepWork work) {
    const bool assistant = work == StepWork::assistant;
    if (assistant ? tracker.assistant_step_allowed() : tracker.background_step_allowed())
        return true;
    // Refused for this frame's step alone: a frame is awaited only while the window draws.
    if (!tracker.ui_step_used.load() || main_window_drawing(tracker))
        return false;
    return assistant ? tracker.assistant_step_allowed_unpaced()
                     : tracker.background_step_allowed_unpaced();
}

}  // namespace kelvanor::desk
