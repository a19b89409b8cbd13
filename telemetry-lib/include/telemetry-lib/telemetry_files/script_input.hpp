#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "telemetry-lib/telemetry_files/telemetry_file.hpp"

namespace kelvanor::telemetry {

// What a script input is bound to: one of the predefined channels, one of the
// ten optional roles, an explicit channel, or something that is not a channel
// (a number input).
struct ScriptInputBinding {
    enum class Kind : std::uint8_t { Predefined, Role, Explicit, NotAChannel };
    enum class Predefined : std::uint8_t { Speed, Heading, Time, Latitude, Longitude };

    Kind kind = Kind::NotAChannel;
    Predefined predefined = Predefined::Speed;
    OptionalRole role = OptionalRole::Throttle;
    ChannelName channel;

    static ScriptInputBinding of_predefined(Predefined which) {
        return {Kind::Predefined, which, OptionalRole::Throttle, {}};
    }
    static ScriptInputBinding of_role(OptionalRole role) {
        return {Kind::Role, Predefined::Speed, role, {}};
    }
    static ScriptInputBinding of_channel(ChannelName name) {
        return {Kind::Explicit, Predefined::Speed, OptionalRole::Throttle, std::move(name)};
    }
    static ScriptInputBinding not_a_channel() { return {}; }
};

// The channel a binding reads: the time column, or a named channel.
struct ScriptInputChannel {
    bool is_time = false;
    ChannelName name;  // when not the time column
    friend bool operator==(const ScriptInputChannel&, const ScriptInputChannel&) = default;
};

std::optional<ScriptInputChannel> script_input_channel_name(const MandatoryChannelNames& names,
                                                            const ScriptInputBinding& binding);

// The values of one input over samples [start, end): the bound column (absent
// when the channel or role is missing or the range is empty) and the number of
// values the script expects.
struct ScriptInputValues {
    std::string input_name;
    std::optional<ChannelValues> values;
    std::uint64_t expected_length = 0;
};

// Nothing for a binding that is not a channel.
std::optional<ScriptInputValues> read_script_input(const TelemetryFile& file,
                                                   const MandatoryChannelNames& names,
                                                   std::uint64_t start, std::uint64_t end,
                                                   const ScriptInputBinding& binding,
                                                   std::string input_name);

}  // namespace kelvanor::telemetry
