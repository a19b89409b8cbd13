/*
 * Turns a script's input binding into the values the script receives for a range of samples. The
 * binding is first resolved to a channel name or to the time column, and the values are then read
 * from the file over the half-open range from start to end. A binding that is not a channel gives
 * no result at all, while a channel that cannot be found still gives a result with its name and
 * expected length but without values.
 */
#include "telemetry-lib/telemetry_files/script_input.hpp"

namespace kelvanor::telemetry {

std::optional<ScriptInputChannel> script_input_channel_name(const MandatoryChannelNames& names,
                                                            const ScriptInputBinding& binding) {
    using Predefined = ScriptInputBinding::Predefined;
    switch (binding.kind) {
        case ScriptInputBinding::Kind::Predefined:
            switch (binding.predefined) {
                case Predefined::Speed:
                    return ScriptInputChannel{false, names.speed()};
                case Predefined::Heading:
                    return ScriptInputChannel{false, names.heading()};
                case Predefined::Time:
                    return ScriptInputChannel{true, {}};
                case Predefined::Latitude:
                    return ScriptInputChannel{false, names.latitude()};
                case Predefined::Longitude:
                    return ScriptInputChannel{false, names.longitude()};
            }
            break;
        case ScriptInputBinding::Kind::Role: {
            // An optional role may have no channel in this file. The empty slot becomes nullopt,
            // which read_script_input turns into a result without values.
            const auto& slot = names.get(labeled_channel_of(binding.role));
            if (!slot) {
                return std::nullopt;
            }
            return ScriptInputChannel{false, *slot};
        }
        case ScriptInputBinding::Kind::Explicit:
            return ScriptInputChannel{false, binding.channel};
        case ScriptInputBinding::Kind::NotAChannel:
            break;
    }
    return std::nullopt;
}

std::optional<ScriptInputValues> read_script_input(const TelemetryFile& file,
                                                   const MandatoryChannelNames& names,
                                                   std::uint64_t start, std::uint64_t end,
                                                   const ScriptInputBinding& binding,
                                                   std::string input_name) {
    if (binding.kind == ScriptInputBinding::Kind::NotAChannel) {
        return std::nullopt;
    }
    ScriptInputValues result;
    result.input_name = std::move(input_name);
    // Guards the unsigned subtraction against wrapping: 10 to 14 gives 4, while 14 to 10 gives 0.
    result.expected_length = end >= start ? end - start : 0;
    const auto channel = script_input_channel_name(names, binding);
    if (!channel) {
        return result;  // an empty optional role: no values
    }
    if (channel->is_time) {
        if (auto times = file.timestamps_in(start, end)) {
            result.values = ChannelValues::floats(std::move(*times));
        }
        return result;
    }
    // channel_values_in includes its last index, so the range 10 to 14 is read as 10 to 13.
    // Testing start < end also keeps end - 1 from wrapping when end is 0.
    if (start < end && file.has_channel(channel->name)) {
        result.values = file.channel_values_in(channel->name, start, end - 1);
    }
    return result;
}

}  // namespace kelvanor::telemetry
