/*
 * Notes an interaction with the responsiveness tracker while a drag is active.
 */
#include "kelvanor-desk-model/state/input_under_way.hpp"

namespace kelvanor::desk {

void note_input_under_way(const kui::App& app, application::Responsiveness& tracker) {
    if (app.has_active_drag())
        (void)tracker.note_interaction();
}

}  // namespace kelvanor::desk
