#pragma once
// The current form of a saved channel, which a trace built to show its channel at once draws in
// place of the saved one: the math channel library's present definition with the stored script
// settings applied. The program installs how that form is found (it knows the library and the
// page being built); without it a trace draws its saved channel.

#include <functional>
#include <optional>

#include "telemetry-lib/scripting/channels/channel.hpp"

namespace kui {
class App;
}

namespace kelvanor::desk::traces {

struct CurrentChannelDefinitions {
    // Nothing when the saved channel is current (or is no math channel).
    std::function<std::optional<telemetry::scripting::Channel>(
        const telemetry::scripting::Channel& saved, const kui::App& app)>
        current;
};

// The installed answer for `saved`; nothing without an installed lookup or when nothing changed.
std::optional<telemetry::scripting::Channel> current_channel_definition(
    const telemetry::scripting::Channel& saved, const kui::App& app);

}  // namespace kelvanor::desk::traces
