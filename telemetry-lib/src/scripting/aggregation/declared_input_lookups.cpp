/*
 * Matches what a caller supplies against a script's declared inputs. Channel bindings are filtered
 * down to names declared as channels, while number inputs are resolved one by one from a given
 * value, the declaration and the settings. Unknown names are dropped silently in both cases; only
 * a number that fails to resolve is an error.
 */
#include "telemetry-lib/scripting/aggregation/declared_input_lookups.hpp"

#include "telemetry-lib/scripting/channels/script_input_resolution.hpp"

namespace kelvanor::telemetry::scripting {
namespace {

const ScriptInputDecl* first_named(std::span<const ScriptInputDecl> inputs, std::string_view name) {
    for (const ScriptInputDecl& input : inputs) {
        if (input.name == name)
            return &input;
    }
    return nullptr;
}

}  // namespace

ChannelBindings retain_declared_channel_bindings(const ChannelBindings& bindings,
                                                 std::span<const ScriptInputDecl> inputs) {
    ChannelBindings kept;
    for (const auto& [name, channel] : bindings) {
        // With a repeated name the first declaration decides, so a binding is dropped if that one
        // is a number.
        const ScriptInputDecl* input = first_named(inputs, name);
        if (input && input->is_channel())
            kept.emplace(name, channel);
    }
    return kept;
}

std::expected<std::map<std::string, double, std::less<>>, ScriptError> resolve_number_inputs(
    std::span<const ScriptInputDecl> inputs,
    const std::map<std::string, double, std::less<>>& given, const ScriptSettings& settings) {
    std::map<std::string, double, std::less<>> values;
    for (const ScriptInputDecl& input : inputs) {
        if (input.is_channel())
            continue;
        // Stays empty when the caller gave no value, which lets resolve_number_input tell that
        // apart from a given zero.
        std::optional<double> explicit_value;
        if (auto found = given.find(input.name); found != given.end())
            explicit_value = found->second;
        auto value = resolve_number_input(input, explicit_value, settings);
        // The first failure ends the call, and values resolved so far are discarded.
        if (!value)
            return std::unexpected(ScriptError::invalid_script(value.error()));
        values.insert_or_assign(input.name, *value);
    }
    return values;
}

}  // namespace kelvanor::telemetry::scripting
