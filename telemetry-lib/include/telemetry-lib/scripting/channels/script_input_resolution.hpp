#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "telemetry-lib/scripting/channels/outing_view.hpp"
#include "telemetry-lib/scripting/channels/scripted_math_channel.hpp"
#include "telemetry-lib/scripting/session/script_meta.hpp"

namespace kelvanor::telemetry::scripting {

// A channel input bound for one outing: the channel to read, or why it
// cannot be read. `explicit_binding` says the user chose the channel.
struct ResolvedChannelInput {
    std::string name;
    std::expected<Channel, std::string> result;
    bool optional = false;
    bool explicit_binding = false;
};

// Binds a channel input: the explicit binding, else the declared default,
// refused when it needs a missing reference lap or track, is unavailable in
// the outing, or has a unit kind other than the declared one. A track is there
// when the outing view has one, or when `lap_on_track` says the lap the input
// is bound for lies on a track with an outline.
ResolvedChannelInput resolve_channel_input(const ScriptInputDecl& input,
                                           const Channel* explicit_binding,
                                           const OutingView& outing, bool reference_available,
                                           bool lap_on_track = false);

// A declared default on one outing: a predefined name through the outing's
// mandatory names, a recorded channel by exact name and system, or by the one
// channel of that name when no system is given. Nothing without a default.
std::expected<std::optional<Channel>, std::string> resolve_channel_default(
    const std::optional<ChannelDefault>& declared, const OutingView& outing);

// The value of a number input: a finite explicit value, else the named
// setting in canonical units, else the default; clamped to min and max.
std::expected<double, std::string> resolve_number_input(const ScriptInputDecl& input,
                                                        std::optional<double> explicit_value,
                                                        const ScriptSettings& settings);

// A unit text a setting may carry: a known unit of a kind that has units.
std::expected<ConcreteUnit, std::string> check_setting_unit(std::string_view text);

// Nothing when the setting may be stored, else the message.
std::optional<std::string> validate_script_setting(std::string_view name,
                                                   const SettingValue& setting);

// The first number input whose unit text is exactly "channel".
const ScriptInputDecl* find_channel_unit_input(const std::vector<ScriptInputDecl>& inputs);

}  // namespace kelvanor::telemetry::scripting
