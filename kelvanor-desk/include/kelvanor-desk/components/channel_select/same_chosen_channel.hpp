#pragma once
// Whether a channel chosen in a select is the one already held: both scripted math channels that
// name the same channel, by their names, or by their sources when either has none. Any other
// choice, no channel on either side included, counts as a change.

#include <optional>

#include "telemetry-lib/scripting/channels/channel.hpp"

namespace kelvanor::desk {

bool same_chosen_channel(const std::optional<telemetry::scripting::Channel>& held,
                         const std::optional<telemetry::scripting::Channel>& chosen);

}  // namespace kelvanor::desk
