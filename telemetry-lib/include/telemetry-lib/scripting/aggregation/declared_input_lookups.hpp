#pragma once

#include <expected>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "telemetry-lib/scripting/channels/channel.hpp"
#include "telemetry-lib/scripting/channels/scripted_math_channel.hpp"
#include "telemetry-lib/scripting/session/script_meta.hpp"
#include "telemetry-lib/telemetry_files/channel_name.hpp"

// Small lookups over a script's declared inputs and over channel names.
namespace kelvanor::telemetry::scripting {

using ChannelBindings = std::map<std::string, Channel, std::less<>>;

// The bindings whose name the first input of that name declares as a channel.
ChannelBindings retain_declared_channel_bindings(const ChannelBindings& bindings,
                                                 std::span<const ScriptInputDecl> inputs);

// The value of every number input, by name; the first failure is the result.
std::expected<std::map<std::string, double, std::less<>>, ScriptError> resolve_number_inputs(
    std::span<const ScriptInputDecl> inputs,
    const std::map<std::string, double, std::less<>>& given, const ScriptSettings& settings);

}  // namespace kelvanor::telemetry::scripting
