#include "telemetry-lib/scripting/aggregation/declared_input_lookups.hpp"

#include <algorithm>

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
        const ScriptInputDecl* input = first_named(inputs, name);
        if (input && input->is_channel())
            kept.emplace(name, channel);
    }
    return kept;
}

std::vector<std::string> missing_channel_arguments(std::span<const ScriptInputDecl> inputs,
                                                   const ScriptArgs& arguments) {
    std::vector<std::string> missing;
    for (const ScriptInputDecl& input : inputs) {
        const ChannelInputDecl* channel = input.channel();
        if (!channel || channel->optional || channel->default_channel)
            continue;
        auto found = arguments.find(input.name);
        if (found == arguments.end() || !found->second.channel())
            missing.push_back(input.name);
    }
    return missing;
}

std::expected<std::map<std::string, double, std::less<>>, ScriptError> resolve_number_inputs(
    std::span<const ScriptInputDecl> inputs,
    const std::map<std::string, double, std::less<>>& given, const ScriptSettings& settings) {
    std::map<std::string, double, std::less<>> values;
    for (const ScriptInputDecl& input : inputs) {
        if (input.is_channel())
            continue;
        std::optional<double> explicit_value;
        if (auto found = given.find(input.name); found != given.end())
            explicit_value = found->second;
        auto value = resolve_number_input(input, explicit_value, settings);
        if (!value)
            return std::unexpected(ScriptError::invalid_script(value.error()));
        values.insert_or_assign(input.name, *value);
    }
    return values;
}

bool channel_named_in(const ChannelName& name, std::span<const ChannelName* const> first,
                      std::span<const ChannelName> second) {
    auto same = [&name](const ChannelName& other) {
        return other.system == name.system && other.name == name.name;
    };
    if (std::any_of(first.begin(), first.end(), [&](const ChannelName* n) { return same(*n); }))
        return true;
    return std::any_of(second.begin(), second.end(), same);
}

}  // namespace kelvanor::telemetry::scripting
