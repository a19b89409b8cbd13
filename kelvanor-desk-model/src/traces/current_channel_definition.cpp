/*
 * Asks the callback held in an app global for a saved channel's current definition. An empty
 * result covers a missing global, an unset callback, no definition found and one equal to the
 * saved channel.
 */
#include "kelvanor-desk-model/traces/current_channel_definition.hpp"

#include "ui-framework/app.hpp"

namespace kelvanor::desk::traces {

std::optional<telemetry::scripting::Channel> current_channel_definition(
    const telemetry::scripting::Channel& saved, const kui::App& app) {
    const auto* definitions = app.try_global<CurrentChannelDefinitions>();
    if (!definitions || !definitions->current)
        return std::nullopt;
    std::optional<telemetry::scripting::Channel> current = definitions->current(saved, app);
    if (current && *current == saved)
        return std::nullopt;
    return current;
}

}  // namespace kelvanor::desk::traces
