#pragma once
// The video panel's four transport actions. Key bindings and menus reach the panel through
// them; none carries data, so each is built from any JSON value (or none) and all actions of one
// type are equal.

#include "ui-framework/action.hpp"

#include <string_view>
#include <vector>

namespace kelvanor::desk::actions {

struct SkipBack : kui::ActionOf<SkipBack> {
    static constexpr std::string_view action_name = "actions::SkipBack";
};
struct PlayPause : kui::ActionOf<PlayPause> {
    static constexpr std::string_view action_name = "actions::PlayPause";
};
struct MuteUnmute : kui::ActionOf<MuteUnmute> {
    static constexpr std::string_view action_name = "actions::MuteUnmute";
};
struct SkipForward : kui::ActionOf<SkipForward> {
    static constexpr std::string_view action_name = "actions::SkipForward";
};

// The registration records of the four actions, in the order above.
std::vector<kui::ActionRegistration> video_action_registrations();
void register_video_actions(kui::ActionRegistry& registry);

}  // namespace kelvanor::desk::actions
