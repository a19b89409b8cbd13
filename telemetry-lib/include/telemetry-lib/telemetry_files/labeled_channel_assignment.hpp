#pragma once

#include <cstdint>
#include <map>
#include <optional>

#include "telemetry-lib/telemetry_files/channel_name.hpp"
#include "telemetry-lib/telemetry_files/labeled_channel.hpp"

namespace kelvanor::telemetry {

// How a labeled role is bound to a channel: by the file itself (Defined), by the
// user for this import (Explicit), by a choice remembered from earlier imports
// (Remembered), or not at all (None). The variant numbers are stored.
struct LabeledChannelAssignment {
    enum class Kind : std::uint8_t { Defined = 0, Explicit = 1, Remembered = 2, None = 3 };

    Kind kind = Kind::None;
    ChannelName channel;  // meaningful for every kind except None

    static LabeledChannelAssignment defined(ChannelName name) {
        return {Kind::Defined, std::move(name)};
    }
    static LabeledChannelAssignment explicit_choice(ChannelName name) {
        return {Kind::Explicit, std::move(name)};
    }
    static LabeledChannelAssignment remembered(ChannelName name) {
        return {Kind::Remembered, std::move(name)};
    }
    static LabeledChannelAssignment none() { return {Kind::None, {}}; }

    // The bound channel; nothing for None.
    std::optional<ChannelName> channel_name() const {
        if (kind == Kind::None) {
            return std::nullopt;
        }
        return channel;
    }

    friend bool operator==(const LabeledChannelAssignment& a, const LabeledChannelAssignment& b) {
        return a.kind == b.kind && (a.kind == Kind::None || a.channel == b.channel);
    }
};

using LabeledAssignments = std::map<LabeledChannel, LabeledChannelAssignment>;

}  // namespace kelvanor::telemetry
