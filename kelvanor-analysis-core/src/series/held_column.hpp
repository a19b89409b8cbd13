#pragma once

// A recorded column of a held source, shared rather than copied.

#include <optional>

#include "telemetry-lib/telemetry_files/storage.hpp"
#include "telemetry-lib/telemetry_files/telemetry_channel.hpp"

namespace kelvanor::analysis {

// The whole channel (values and unit kind) of the first recorded channel with
// exactly this system and name; none when the source records no such channel.
// The values are the source's own immutable column: reading them takes no lock.
inline std::optional<telemetry::TelemetryChannel> held_channel(
    const telemetry::StorageHandle& source, const telemetry::ChannelName& name) {
    const auto state = source.read();
    const telemetry::TelemetryChannel* channel = state->find_channel(name);
    if (channel == nullptr) {
        return std::nullopt;
    }
    return *channel;
}

}  // namespace kelvanor::analysis
