#pragma once
// How a trace shown at once finds its channel's current form: a math channel rebuilt from the
// library's definition of the same name (or script file), then given the script settings of the
// page being built (the global ones outside a page build).

#include <optional>

#include "kelvanor-desk-model/traces/reload/trace_record_rebase.hpp"
#include "telemetry-lib/scripting/channels/channel.hpp"

namespace kui {
class App;
}

namespace kelvanor::desk {

// The library's math channel definitions, as the registry holds them now.
traces::MathChannelDefinitions library_definitions(const kui::App& app);

// The saved channel's current form; nothing when it is current already or no math channel.
std::optional<telemetry::scripting::Channel> current_channel_form(
    const telemetry::scripting::Channel& saved, const kui::App& app);

// Every trace built to show its channel at once from now on draws its current form.
void install_current_channel_definitions(kui::App& app);

}  // namespace kelvanor::desk
