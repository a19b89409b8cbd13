#pragma once
// Keeping a trace's saved record valid when the math channel definitions or the script settings
// change: a math channel in it is rebuilt from the library's current definition of the same name
// (or the same script file), and a scripted channel's inputs from its script's current
// declaration and the settings. Declarations come from the lookup it is given; the one it uses
// unless told otherwise reads the process-wide declaration cache alone and never runs a script,
// so a rebuild on the UI thread never parses.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "kelvanor-desk-model/traces/channel_trace.hpp"
#include "telemetry-lib/scripting/channels/scripted_math_channel.hpp"

namespace kelvanor::desk::traces {

// The library's math channel definitions, as the registry holds them.
using MathChannelDefinitions = std::vector<telemetry::scripting::ScriptedMathChannel>;

// The declaration of a scripted channel's source with its modules; none when it cannot be had.
using DeclarationLookup = std::function<telemetry::scripting::SharedScriptMeta(
    const telemetry::scripting::ScriptedMathChannel&)>;

// The declaration cache alone: none on a miss, nothing parsed.
telemetry::scripting::SharedScriptMeta cached_declaration(
    const telemetry::scripting::ScriptedMathChannel& channel);

// The channel rebuilt from the definitions (through smoothing, and the math channels its script
// inputs are bound to); nothing when it is no math channel or nothing changed.
std::optional<telemetry::scripting::Channel> resolve_channel(
    const telemetry::scripting::Channel& channel, const MathChannelDefinitions& definitions,
    const DeclarationLookup& declaration_of = cached_declaration);

// A scripted channel (also under smoothing) with its inputs rebuilt from its script's current
// declaration and `settings`: the settings its number inputs name, explicit numbers kept only
// for declared inputs, arguments of inputs no longer declared dropped. Nothing when nothing
// changed or the script's declaration cannot be read.
std::optional<telemetry::scripting::Channel> normalize_channel(
    const telemetry::scripting::Channel& channel,
    const telemetry::scripting::ScriptSettings& settings,
    const DeclarationLookup& declaration_of = cached_declaration);

// The record with its channel resolved and normalised; nothing when it has no channel or the
// channel stays as it is. Generation and shared cells are kept.
std::optional<TraceSnapshot> rebase_trace_record(
    const TraceSnapshot& record, const MathChannelDefinitions& definitions,
    const telemetry::scripting::ScriptSettings& settings,
    const DeclarationLookup& declaration_of = cached_declaration);

}  // namespace kelvanor::desk::traces
