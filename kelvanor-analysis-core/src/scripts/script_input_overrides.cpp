/*
 * Checks the caller's override for each named input against the script's declaration and turns it
 * into a script argument. The declared input decides the path: number inputs go through a range
 * check, the others must name a recorded or predefined channel. The first override that fails ends
 * the call with its error, and no arguments are returned.
 */
#include "kelvanor-analysis-core/scripts/script_input_overrides.hpp"

#include <cmath>

namespace kelvanor::analysis {
namespace {

using application::ApplicationError;
using application::ErrorCode;
namespace ts = telemetry::scripting;
namespace queries = application::records::script_queries;

ApplicationError incompatible(const std::string& name) {
    return ApplicationError::invalid_arguments("Input '" + name +
                                               "' has an incompatible or out-of-range override.");
}

std::expected<ts::ScriptArgBinding, ApplicationError> number_binding(
    const std::string& name, const ts::NumberInputDecl& input, const queries::Binding& binding) {
    const auto* number = std::get_if<queries::NumberBinding>(&binding.value);
    // Refuses a channel given for a number, NaN and infinity, and values beyond a declared bound.
    // Bounds are inclusive and a missing one does not limit: with min 0 and max 10, 10 passes and
    // 10.5 does not.
    if (number == nullptr || !std::isfinite(number->number) ||
        (input.min && number->number < *input.min) || (input.max && number->number > *input.max)) {
        return std::unexpected(incompatible(name));
    }
    return ts::ScriptArgBinding{number->number};
}

std::expected<ts::ScriptArgBinding, ApplicationError> channel_binding(
    const std::string& name, const queries::Binding& binding, const ts::OutingView& outing) {
    // A recorded channel is taken by system and name without asking the outing whether it has it.
    if (const auto* recorded = std::get_if<queries::ChannelBinding>(&binding.value)) {
        return ts::ScriptArgBinding{
            ts::Channel(telemetry::ChannelName{recorded->channel.system, recorded->channel.name})};
    }
    if (const auto* predefined = std::get_if<queries::PredefinedBinding>(&binding.value)) {
        auto channel = ts::Channel::from_predefined_name(predefined->predefined,
                                                         outing.mandatory_channel_names());
        // A role the outing leaves unassigned names no channel of this outing.
        if (!channel ||
            (channel->mandatory() != nullptr && !outing.mandatory_channel(*channel->mandatory()))) {
            return std::unexpected(ApplicationError::invalid_arguments(
                "Unknown predefined channel '" + predefined->predefined + "'."));
        }
        return ts::ScriptArgBinding{std::move(*channel)};
    }
    // Reached when the binding holds neither channel form, such as a number given for a channel
    // input.
    return std::unexpected(incompatible(name));
}

}  // namespace

std::expected<ts::ScriptArgs, ApplicationError> apply_input_overrides(
    const ts::ScriptMeta& declaration, const InputOverrides& overrides,
    const ts::OutingView& outing) {
    // Holds just the overridden inputs; declared defaults are not filled in here.
    ts::ScriptArgs arguments;
    for (const auto& [name, binding] : overrides) {
        const ts::ScriptInputDecl* input = declaration.input(name);
        if (input == nullptr) {
            return std::unexpected(
                ApplicationError::invalid_arguments("Unknown input '" + name + "'."));
        }
        auto bound = input->number() != nullptr ? number_binding(name, *input->number(), binding)
                                                : channel_binding(name, binding, outing);
        if (!bound) {
            return std::unexpected(std::move(bound.error()));
        }
        arguments.insert_or_assign(name, std::move(*bound));
    }
    return arguments;
}

}  // namespace kelvanor::analysis
