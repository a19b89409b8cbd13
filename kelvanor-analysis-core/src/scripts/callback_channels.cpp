/*
 * Works out which recorded channels a script's declared inputs call for, so that a source holding
 * a subset of channels can be checked before the script runs on it. One entry point starts from
 * overrides by input name, the other from arguments already bound. Both gather matches in a set,
 * so the result is sorted and free of duplicates. Both take channels from the given source list
 * alone, so a wanted channel that the list lacks is not reported.
 */
#include "kelvanor-analysis-core/scripts/callback_channels.hpp"

#include <set>

#include "kelvanor-analysis-core/scripts/declared_inputs.hpp"

namespace kelvanor::analysis {
namespace {

namespace ts = telemetry::scripting;
namespace queries = application::records::script_queries;
using telemetry::ChannelName;
using ChannelSet = std::set<ChannelName>;

// A default without a system matches its channel name on every system: "Speed" picks both A/Speed
// and B/Speed, while a default naming system A picks just the first. A default that is not a
// recorded channel adds nothing.
void add_recorded_default(const ts::ChannelInputDecl& input,
                          const std::vector<ChannelName>& source_channels, ChannelSet& out) {
    if (!input.default_channel) {
        return;
    }
    const auto* recorded = std::get_if<ts::ChannelDefault::Recorded>(&input.default_channel->value);
    if (recorded == nullptr) {
        return;
    }
    for (const ChannelName& channel : source_channels) {
        if (channel.name == recorded->channel &&
            (!recorded->system || channel.system == *recorded->system)) {
            out.insert(channel);
        }
    }
}

void add_exact(const ChannelName& wanted, const std::vector<ChannelName>& source_channels,
               ChannelSet& out) {
    for (const ChannelName& channel : source_channels) {
        if (channel == wanted) {
            out.insert(channel);
        }
    }
}

// Null covers a name with no argument, which the caller treats as unbound and answers with the
// input's default.
const ts::Channel* bound_channel(const ts::ScriptArgs& arguments, const std::string& name) {
    const auto found = arguments.find(name);
    return found == arguments.end() ? nullptr : found->second.channel();
}

}  // namespace

std::vector<ChannelName> required_callback_channels(
    const ts::ScriptMeta& declaration, const InputOverrides& overrides,
    const std::vector<ChannelName>& source_channels) {
    ChannelSet needed;
    for (const auto& [name, binding] : overrides) {
        const ts::ScriptInputDecl* input = declaration.input(name);
        const auto* recorded = std::get_if<queries::ChannelBinding>(&binding.value);
        // An override for an undeclared name or for a number input is passed over here, not
        // refused.
        if (input != nullptr && input->is_channel() && recorded != nullptr) {
            add_exact(ChannelName{recorded->channel.system, recorded->channel.name},
                      source_channels, needed);
        }
    }
    // An overridden input never reads its default.
    std::vector<ts::ScriptInputDecl> unbound = declaration.inputs;
    retain_unbound(unbound, overrides);
    for (const ts::ScriptInputDecl& input : unbound) {
        if (const ts::ChannelInputDecl* channel = input.channel()) {
            add_recorded_default(*channel, source_channels, needed);
        }
    }
    return {needed.begin(), needed.end()};
}

std::vector<ChannelName> required_catalog_channels(
    const ts::ScriptMeta& declaration, const ts::ScriptArgs& arguments,
    const std::vector<ChannelName>& source_channels) {
    ChannelSet needed;
    for (const ts::ScriptInputDecl& input : declaration.inputs) {
        const ts::ChannelInputDecl* declared = input.channel();
        if (declared == nullptr) {
            continue;
        }
        const ts::Channel* bound = bound_channel(arguments, input.name);
        if (bound == nullptr) {
            add_recorded_default(*declared, source_channels, needed);
        } else if (bound->math() != nullptr) {
            // What a math channel reads is not looked into here, so the whole source list counts
            // as needed.
            needed.insert(source_channels.begin(), source_channels.end());
        } else if (const ChannelName* extra = bound->extra()) {
            add_exact(*extra, source_channels, needed);
        }
    }
    return {needed.begin(), needed.end()};
}

}  // namespace kelvanor::analysis
