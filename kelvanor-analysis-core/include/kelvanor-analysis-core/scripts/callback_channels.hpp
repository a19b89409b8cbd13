#pragma once

// The recorded channels that a script's callbacks will read, before they run:
// what the desktop program transfers for a replay, and what a replay over a
// reduced source must find in it. Both lists are sorted by system, then name
// (byte order), without duplicates.

#include <map>
#include <string>
#include <vector>

#include "kelvanor-application/records/script_queries/bindings.hpp"
#include "telemetry-lib/scripting/channels/scripted_math_channel.hpp"
#include "telemetry-lib/scripting/session/script_meta.hpp"
#include "telemetry-lib/telemetry_files/channel_name.hpp"

namespace kelvanor::analysis {

using InputOverrides =
    std::map<std::string, application::records::script_queries::Binding, std::less<>>;

// A script preview's channels: each channel input's recorded override, else
// its recorded default (by name, and by system when it names one).
// Predefined channels and numbers need no recorded channel.
std::vector<telemetry::ChannelName> required_callback_channels(
    const telemetry::scripting::ScriptMeta& declaration, const InputOverrides& overrides,
    const std::vector<telemetry::ChannelName>& source_channels);

// An event detector's channels: the defaults of the inputs its arguments do
// not bind to a channel, the recorded channels they do bind, and every
// channel for an input bound to a math channel (it may read any of them).
std::vector<telemetry::ChannelName> required_catalog_channels(
    const telemetry::scripting::ScriptMeta& declaration,
    const telemetry::scripting::ScriptArgs& arguments,
    const std::vector<telemetry::ChannelName>& source_channels);

}  // namespace kelvanor::analysis
