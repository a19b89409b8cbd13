/*
 * Tells whether two optional channels hold the same scripted math channel, by name where possible
 * and otherwise by source hash.
 */
#include "kelvanor-desk/components/channel_select/same_chosen_channel.hpp"

#include "telemetry-lib/scripting/channels/scripted_math_channel.hpp"

namespace kelvanor::desk {
namespace {

namespace ts = telemetry::scripting;

const ts::ScriptedMathChannel* scripted(const std::optional<ts::Channel>& channel) {
    const auto* math = channel ? channel->math() : nullptr;
    return math ? math->scripted_channel() : nullptr;
}

}  // namespace

bool same_chosen_channel(const std::optional<ts::Channel>& held,
                         const std::optional<ts::Channel>& chosen) {
    const auto* a = scripted(held);
    const auto* b = scripted(chosen);
    // An absent channel or one of another kind never counts as the same, even against its equal.
    if (!a || !b)
        return false;
    // Two non-empty names decide alone, whatever the sources; one empty name is enough to fall
    // through to the hash.
    if (!a->name->empty() && !b->name->empty())
        return *a->name == *b->name;
    return a->source_hash() == b->source_hash();
}

}  // namespace kelvanor::desk
