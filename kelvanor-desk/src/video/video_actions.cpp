/*
 * Lists the four video actions and adds them to a registry.
 */
#include "kelvanor-desk/video/video_actions.hpp"

namespace kelvanor::desk::actions {

std::vector<kui::ActionRegistration> video_action_registrations() {
    return {kui::action_registration<SkipBack>(), kui::action_registration<PlayPause>(),
            kui::action_registration<MuteUnmute>(), kui::action_registration<SkipForward>()};
}

void register_video_actions(kui::ActionRegistry& registry) {
    // The loop keeps the returned vector alive, so its elements can be moved out one by one.
    for (kui::ActionRegistration& registration : video_action_registrations())
        registry.add(std::move(registration));
}

}  // namespace kelvanor::desk::actions
