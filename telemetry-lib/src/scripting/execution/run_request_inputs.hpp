#pragma once

// What a run request binds on its outing: the channel and number inputs of
// its script, and whether the script reads predefined channels.

#include <expected>
#include <map>
#include <optional>
#include <string>

#include "telemetry-lib/scripting/channels/channel.hpp"
#include "telemetry-lib/scripting/execution/script_outing_run.hpp"
#include "telemetry-lib/scripting/session/script_meta.hpp"

namespace kelvanor::telemetry::scripting {

// The channel a declared channel input reads on this part, bound for a lap on
// a track when `lap_on_track` says so; nothing for an optional input that
// cannot be bound.
std::expected<std::optional<Channel>, ScriptError> resolve_channel(const ScriptInputDecl& input,
                                                                   const OutingRunRequest& request,
                                                                   const OutingView& part,
                                                                   bool reference_available,
                                                                   bool lap_on_track);

// The values of the script's number inputs, by name.
std::expected<std::map<std::string, double>, ScriptError> resolve_numbers(
    const ScriptMeta& meta, const OutingRunRequest& request);

// Only a script that reads `sample.predefined` has each row pushed with its
// lookup context, one at a time.
bool mentions_predefined(const OutingRunRequest& request);

}  // namespace kelvanor::telemetry::scripting
