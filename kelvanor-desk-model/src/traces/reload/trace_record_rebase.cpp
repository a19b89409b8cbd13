/*
 * Brings the channel stored in a trace snapshot in line with the present script definitions and
 * settings. resolve_channel swaps scripted channels for their library definitions, going down
 * through smoothing and channel arguments; normalize_channel then fits arguments and settings to
 * what the script declares. rebase_trace_record runs them in that order and returns a changed
 * copy. An empty result means there is nothing to put in place, so the caller keeps what it has.
 */
#include "kelvanor-desk-model/traces/reload/trace_record_rebase.hpp"

#include <algorithm>
#include <memory>

#include "telemetry-lib/scripting/session/script_meta.hpp"

namespace kelvanor::desk::traces {

namespace {

using telemetry::scripting::Channel;
using telemetry::scripting::MathChannel;
using telemetry::scripting::ScriptArgs;
using telemetry::scripting::ScriptedMathChannel;
using telemetry::scripting::ScriptMeta;
using telemetry::scripting::SmoothedMathChannel;

// The factor goes through its fraction, as every factor the program makes does: one held with
// more precision than a fraction carries, or at 1 and above, comes back as that fraction would
// be stored.
Channel smoothed_again(const SmoothedMathChannel& smoothed, Channel inner) {
    return MathChannel::smoothed(std::move(inner), smoothed.amount());
}

// The library's definition of a channel: the one of its script file, else the one of its
// declared name, else one of the same script (source and modules). A file renamed outside the
// program is still found by the name its script declares.
const ScriptedMathChannel* definition_for(const ScriptedMathChannel& channel,
                                          const MathChannelDefinitions& definitions) {
    const auto find = [&](auto&& matches) -> const ScriptedMathChannel* {
        const auto found = std::ranges::find_if(definitions, matches);
        return found == definitions.end() ? nullptr : &*found;
    };
    // A file name without a match does not end the search: the declared name is tried next, and
    // after it the script itself.
    if (channel.file_name)
        if (const auto* same_file = find([&](const ScriptedMathChannel& definition) {
                return definition.file_name_text() == channel.file_name_text();
            }))
            return same_file;
    // An empty name is skipped, as it would match any definition that has an empty name too.
    if (!channel.name->empty())
        if (const auto* same_name = find([&](const ScriptedMathChannel& definition) {
                return *definition.name == *channel.name;
            }))
            return same_name;
    const std::uint64_t hash = channel.source_hash();
    // The hash is compared first as the cheap test; equal hashes still need equal source text.
    return find([&](const ScriptedMathChannel& definition) {
        return definition.source_hash() == hash && *definition.source == *channel.source;
    });
}

// The arguments that still fit the inputs the declaration has, each of the kind it declares.
std::shared_ptr<const ScriptArgs> declared_arguments(const ScriptArgs& args,
                                                     const ScriptMeta& declaration) {
    return std::make_shared<const ScriptArgs>(
        telemetry::scripting::arguments_fitting(args, declaration.inputs));
}

// The user's arguments and settings carried over onto the library's definition.
ScriptedMathChannel rebuilt_from(const ScriptedMathChannel& definition,
                                 const ScriptedMathChannel& current,
                                 const DeclarationLookup& declaration_of) {
    // The copy starts from the definition, so whatever is not assigned below, such as the source,
    // comes from the library.
    ScriptedMathChannel rebuilt = definition;
    const auto declaration = declaration_of(definition);
    // Without a declaration there is nothing to fit the arguments to, so they are kept as they
    // are.
    rebuilt.args = declaration ? declared_arguments(*current.args, *declaration) : current.args;
    rebuilt.settings = current.settings;
    rebuilt.explicit_numbers = current.explicit_numbers;
    return rebuilt;
}

std::optional<ScriptedMathChannel> resolve_scripted(const ScriptedMathChannel& scripted,
                                                    const MathChannelDefinitions& definitions,
                                                    const DeclarationLookup& declaration_of) {
    ScriptedMathChannel current = scripted;
    bool changed = false;
    // The loop reads the arguments of scripted while the replacements go into current, so the
    // container being walked is not altered. A bound channel can itself be smoothed or scripted,
    // which leads back here through resolve_channel.
    for (const auto& [input, binding] : *scripted.args) {
        const Channel* bound = binding.channel();
        if (!bound)
            continue;
        if (auto resolved = resolve_channel(*bound, definitions, declaration_of)) {
            current =
                current.with_argument(input, telemetry::scripting::ScriptArgBinding{*resolved});
            changed = true;
        }
    }
    // The definition is looked up by the channel as it was stored, but the rebuild takes its
    // arguments from current, so those resolved above survive the swap.
    if (const ScriptedMathChannel* definition = definition_for(scripted, definitions)) {
        ScriptedMathChannel rebuilt = rebuilt_from(*definition, current, declaration_of);
        if (!(rebuilt == current)) {
            current = std::move(rebuilt);
            changed = true;
        }
    }
    if (!changed)
        return std::nullopt;
    return current;
}

}  // namespace

telemetry::scripting::SharedScriptMeta cached_declaration(const ScriptedMathChannel& channel) {
    return telemetry::scripting::cached_script_meta(*channel.source, channel.modules);
}

std::optional<Channel> resolve_channel(const Channel& channel,
                                       const MathChannelDefinitions& definitions,
                                       const DeclarationLookup& declaration_of) {
    const MathChannel* math = channel.math();
    if (!math)
        return std::nullopt;
    std::optional<Channel> resolved;
    if (const SmoothedMathChannel* smoothed = math->smoothed_channel()) {
        if (!smoothed->channel)
            return std::nullopt;
        if (auto inner = resolve_channel(*smoothed->channel, definitions, declaration_of))
            resolved = smoothed_again(*smoothed, std::move(*inner));
    } else if (const ScriptedMathChannel* scripted = math->scripted_channel()) {
        if (auto rebuilt = resolve_scripted(*scripted, definitions, declaration_of))
            resolved = MathChannel::scripted(std::move(*rebuilt));
    }
    // A rebuilt channel that compares equal to the input is reported as no change, so that a
    // channel enclosing it is not rebuilt on its account.
    if (resolved && *resolved == channel)
        return std::nullopt;
    return resolved;
}

std::optional<Channel> normalize_channel(const Channel& channel,
                                         const telemetry::scripting::ScriptSettings& settings,
                                         const DeclarationLookup& declaration_of) {
    const MathChannel* math = channel.math();
    if (!math)
        return std::nullopt;
    if (const SmoothedMathChannel* smoothed = math->smoothed_channel()) {
        if (!smoothed->channel)
            return std::nullopt;
        auto inner = normalize_channel(*smoothed->channel, settings, declaration_of);
        // The smoothing is made again only when the inner channel changed; otherwise the stored
        // amount stays exactly as it is.
        if (!inner)
            return std::nullopt;
        return smoothed_again(*smoothed, std::move(*inner));
    }
    const ScriptedMathChannel* scripted = math->scripted_channel();
    if (!scripted)
        return std::nullopt;
    const auto declaration = declaration_of(*scripted);
    if (!declaration)
        return std::nullopt;
    // Explicit numbers and settings are applied first and the arguments fitted last, so the result
    // of those calls is also held to the declared inputs.
    ScriptedMathChannel rebuilt =
        scripted->with_explicit_numbers(*declaration).with_settings(*declaration, settings);
    rebuilt.args = declared_arguments(*rebuilt.args, *declaration);
    if (rebuilt == *scripted)
        return std::nullopt;
    return MathChannel::scripted(std::move(rebuilt));
}

std::optional<TraceSnapshot> rebase_trace_record(
    const TraceSnapshot& record, const MathChannelDefinitions& definitions,
    const telemetry::scripting::ScriptSettings& settings, const DeclarationLookup& declaration_of) {
    const std::optional<Channel>& channel = record.record.channel;
    if (!channel)
        return std::nullopt;
    const std::optional<Channel> resolved = resolve_channel(*channel, definitions, declaration_of);
    // Normalizing starts from the resolved channel where there is one, so the declaration it uses
    // is that of the new script.
    std::optional<Channel> final_channel =
        normalize_channel(resolved.value_or(*channel), settings, declaration_of);
    // Empty here means that normalizing had nothing to add, not that resolving found nothing. If
    // resolving turned A into B and B needs no more, B is kept; if normalizing turned B back into
    // A, the test below reports no change.
    if (!final_channel)
        final_channel = resolved;
    if (!final_channel || *final_channel == *channel)
        return std::nullopt;
    // Only the channel is replaced; the rest of the snapshot is carried over from the given
    // record.
    TraceSnapshot rebased = record;
    rebased.record.channel = std::move(final_channel);
    return rebased;
}

}  // namespace kelvanor::desk::traces
