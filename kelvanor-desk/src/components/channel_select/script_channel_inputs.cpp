/*
 * Answers which channels a scripted math channel takes as inputs, and in which unit each is
 * declared. Both functions unwrap the script the same way and look up its declaration by source
 * and modules; only the list of names can do without that declaration.
 */
#include "kelvanor-desk/components/channel_select/script_channel_inputs.hpp"

#include <variant>

#include "telemetry-lib/scripting/channels/scripted_math_channel.hpp"
#include "telemetry-lib/scripting/session/script_meta.hpp"

namespace kelvanor::desk {

std::vector<std::string> script_channel_inputs(const telemetry::scripting::Channel& channel) {
    const auto* math = channel.math();
    const auto* scripted = math ? math->scripted_channel() : nullptr;
    if (scripted == nullptr)
        return {};
    std::vector<std::string> inputs;
    const auto declaration =
        telemetry::scripting::cached_script_meta(*scripted->source, scripted->modules);
    // A cached declaration wins even when it declares no channel input: the result is then empty,
    // and the saved inputs are not consulted. Inputs of other kinds are left out.
    if (declaration) {
        for (const auto& input : declaration->inputs)
            if (std::holds_alternative<telemetry::scripting::ChannelInputDecl>(input.kind))
                inputs.push_back(input.name);
        return inputs;
    }
    // A script not read yet still shows the inputs it was saved with.
    for (const auto& [name, context] : *scripted->input_context)
        inputs.push_back(name);
    return inputs;
}

// An empty result covers a channel without a script, a declaration not cached yet and a name not
// declared as a channel input; the caller cannot tell these apart.
std::optional<telemetry::CanonicalUnit> script_channel_input_unit(
    const telemetry::scripting::Channel& channel, const std::string& input) {
    const auto* math = channel.math();
    const auto* scripted = math ? math->scripted_channel() : nullptr;
    if (scripted == nullptr)
        return std::nullopt;
    const auto declaration =
        telemetry::scripting::cached_script_meta(*scripted->source, scripted->modules);
    if (!declaration)
        return std::nullopt;
    for (const auto& declared : declaration->inputs)
        if (const auto* decl = declared.channel(); decl != nullptr && declared.name == input)
            return decl->canonical_unit;
    return std::nullopt;
}

}  // namespace kelvanor::desk
