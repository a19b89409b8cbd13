#pragma once
// The channel inputs of a math channel's script: what the argument fields of a channel offer to
// bind. Taken from the script's declaration when it has been read, else from the inputs the
// channel was saved with.

#include <string>
#include <vector>

#include "telemetry-lib/scripting/channels/channel.hpp"

namespace kelvanor::desk {

// In declaration order; none for a channel that no script computes.
std::vector<std::string> script_channel_inputs(const telemetry::scripting::Channel& channel);

}  // namespace kelvanor::desk
