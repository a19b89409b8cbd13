#pragma once
// The channel inputs of a math channel's script: what the argument fields of a channel offer to
// bind. Taken from the script's declaration when it has been read, else from the inputs the
// channel was saved with.

#include <optional>
#include <string>
#include <vector>

#include "telemetry-lib/scripting/channels/channel.hpp"
#include "telemetry-lib/units/canonical_unit.hpp"

namespace kelvanor::desk {

// In declaration order; none for a channel that no script computes.
std::vector<std::string> script_channel_inputs(const telemetry::scripting::Channel& channel);

// The unit kind the script declares for its channel input `input`; none when it declares no
// unit there or its declaration has not been read yet.
std::optional<telemetry::CanonicalUnit> script_channel_input_unit(
    const telemetry::scripting::Channel& channel, const std::string& input);

}  // namespace kelvanor::desk
