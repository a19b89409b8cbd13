/*
 * Decides which channel or number each declared script input gets, and explains in words when it
 * cannot. A channel input takes its explicit binding or else the declared default, and the choice
 * is then judged against the reference, the track and the unit. A number input takes an explicit
 * value, else a setting converted to canonical units, else its default, and is held within its
 * limits last. Problems travel as message text in the return value, and no state is kept between
 * calls.
 */
#include "telemetry-lib/scripting/channels/script_input_resolution.hpp"

#include <cmath>

namespace kelvanor::telemetry::scripting {
namespace {

using Refusal = std::unexpected<std::string>;

// Neither None nor Custom names a measurable kind, so check_setting_unit refuses a text that
// parses to either.
bool has_units(CanonicalUnit kind) {
    return kind != CanonicalUnit::None && kind != CanonicalUnit::Custom;
}

// The first check that fails decides the message: reference, then track, then availability, then
// unit. On success the channel is returned unchanged.
std::expected<Channel, std::string> judge_channel(const Channel& channel,
                                                  const ChannelInputDecl& decl,
                                                  const OutingView& outing,
                                                  bool reference_available, bool lap_on_track) {
    if (channel.requires_reference() && !reference_available)
        return Refusal("A reference lap is required");
    const ComputedChannel* computed = channel.computed();
    // Either source of geometry is enough, so the channel is refused only when both the outing and
    // the lap lack a track.
    if (computed && *computed == ComputedChannel::TrackDistance && !outing.has_track() &&
        !lap_on_track)
        return Refusal("Track geometry is required");
    // The unit lookup doubles as the availability test. No result means the outing cannot supply
    // the channel, whereas CanonicalUnit::None is a proper answer and passes.
    auto unit = channel.canonical_unit(outing);
    if (!unit)
        return Refusal("Channel is unavailable in this outing");
    // A declaration without a unit accepts a channel of any unit.
    if (decl.canonical_unit && *decl.canonical_unit != *unit) {
        return Refusal("Incompatible channel unit: expected " +
                       std::string(canonical_unit_name(*decl.canonical_unit)) + ", found " +
                       std::string(canonical_unit_name(*unit)));
    }
    return channel;
}

std::expected<double, std::string> setting_value(const std::string& setting_name,
                                                 const SettingValue& setting,
                                                 const ScriptInputDecl& input,
                                                 const NumberInputDecl& decl) {
    double value = setting.value;
    // A setting without a unit is used as it stands, with no conversion.
    if (setting.unit) {
        auto unit = check_setting_unit(*setting.unit);
        if (!unit)
            return Refusal("setting '" + setting_name + "': " + unit.error());
        // Kinds are compared, not the units themselves, so a setting in km/h can serve an input
        // declared in another speed unit. An input without a concrete unit skips this comparison,
        // but the value is still converted.
        if (decl.concrete_unit && decl.concrete_unit->kind() != unit->kind()) {
            return Refusal("setting '" + setting_name + "' is in " + *setting.unit +
                           ", but input '" + input.name + "' expects a " +
                           std::string(canonical_unit_name(decl.concrete_unit->kind())) + " unit");
        }
        value = unit->to_canonical(value);
    }
    // Tested after the conversion, so it catches a stored value that is not finite as well as one
    // the conversion made so.
    if (!std::isfinite(value))
        return Refusal("setting '" + setting_name + "' is not a finite number");
    return value;
}

}  // namespace

// Has three outcomes that the caller must keep apart: an error for an ambiguous name, an empty
// optional when there is no default to use, and a channel otherwise.
std::expected<std::optional<Channel>, std::string> resolve_channel_default(
    const std::optional<ChannelDefault>& declared, const OutingView& outing) {
    if (!declared)
        return std::nullopt;
    if (const auto* predefined = std::get_if<ChannelDefault::Predefined>(&declared->value))
        return Channel::from_predefined_name(predefined->name, outing.mandatory_channel_names());
    const auto& recorded = std::get<ChannelDefault::Recorded>(declared->value);
    // With a system given the name is complete, so the outing is not searched; judge_channel finds
    // out later whether it is there.
    if (recorded.system)
        return Channel(ChannelName{*recorded.system, recorded.channel});
    std::optional<ChannelName> found;
    // The search goes on after a match, because a second system recording the same name makes the
    // default ambiguous. Taking the first match would let the order of the list choose the
    // channel.
    for (const ChannelName& name : outing.recorded_channels()) {
        if (name.name != recorded.channel)
            continue;
        if (found) {
            return Refusal("Recorded channel '" + recorded.channel +
                           "' is ambiguous; specify its system");
        }
        found = name;
    }
    // A name the outing does not record is judged unavailable by the caller.
    return Channel(found.value_or(ChannelName{"", recorded.channel}));
}

ResolvedChannelInput resolve_channel_input(const ScriptInputDecl& input,
                                           const Channel* explicit_binding,
                                           const OutingView& outing, bool reference_available,
                                           bool lap_on_track) {
    // Starts out refused, so an input of another type can be returned at once; later steps replace
    // the result.
    ResolvedChannelInput resolved{input.name, Refusal("This input is not a channel"), false, false};
    const ChannelInputDecl* decl = input.channel();
    if (!decl)
        return resolved;
    // An optional input is judged like a required one. The flag is passed on so that the caller
    // can decide what a refusal means for it.
    resolved.optional = decl->optional;
    std::optional<Channel> channel;
    // An explicit binding means the default is not looked at, so an ambiguous default cannot spoil
    // a bound input.
    if (explicit_binding) {
        channel = *explicit_binding;
        resolved.explicit_binding = true;
    } else {
        auto from_default = resolve_channel_default(decl->default_channel, outing);
        if (!from_default) {
            resolved.result = Refusal(from_default.error());
            return resolved;
        }
        channel = std::move(*from_default);
    }
    if (!channel) {
        resolved.result = Refusal("Bind channel '" + input.name + "' or declare a default");
        return resolved;
    }
    resolved.result = judge_channel(*channel, *decl, outing, reference_available, lap_on_track);
    return resolved;
}

std::expected<double, std::string> resolve_number_input(const ScriptInputDecl& input,
                                                        std::optional<double> explicit_value,
                                                        const ScriptSettings& settings) {
    const NumberInputDecl* decl = input.number();
    if (!decl)
        return Refusal("input '" + input.name + "' is not a number");
    double value = decl->default_value;
    // An explicit value that is NaN or infinite counts as not given, and the setting or the
    // default takes its place.
    if (explicit_value && std::isfinite(*explicit_value)) {
        value = *explicit_value;
    } else if (decl->setting) {
        auto found = settings.find(*decl->setting);
        if (found != settings.end()) {
            auto converted = setting_value(found->first, found->second, input, *decl);
            if (!converted)
                return converted;
            value = *converted;
        } else if (decl->required) {
            return Refusal("input '" + input.name + "' needs the script setting '" +
                           *decl->setting + "', which is not set");
        }
    }
    // The limits apply whatever the source, the default included: with a maximum of 10, a value of
    // 12 becomes 10. The maximum is applied last, so it wins if the two limits cross.
    if (decl->min && value < *decl->min)
        value = *decl->min;
    if (decl->max && value > *decl->max)
        value = *decl->max;
    return value;
}

std::expected<ConcreteUnit, std::string> check_setting_unit(std::string_view text) {
    ConcreteUnit unit = ConcreteUnit::parse(text);
    if (has_units(unit.kind()))
        return unit;
    return Refusal("unknown unit '" + std::string(text) +
                   "' (use a unit such as \"kg\", \"km/h\", \"bar\", \"%\" or \"s\", or none for "
                   "a plain number)");
}

// Returns the first fault found, or nothing when the setting is acceptable. The unit goes through
// the same check that setting_value uses, so a unit accepted here is not refused as unknown when
// an input reads the setting.
std::optional<std::string> validate_script_setting(std::string_view name,
                                                   const SettingValue& setting) {
    if (auto fault = validate_setting_name(name))
        return fault;
    if (!std::isfinite(setting.value))
        return "Setting '" + std::string(name) + "' needs a finite number.";
    if (setting.unit) {
        auto unit = check_setting_unit(*setting.unit);
        if (!unit)
            return "Setting '" + std::string(name) + "': " + unit.error();
    }
    return std::nullopt;
}

// Returns the first match in declaration order, or null. The pointer leads into the given vector,
// so it is valid only while that vector is alive and unchanged.
const ScriptInputDecl* find_channel_unit_input(const std::vector<ScriptInputDecl>& inputs) {
    for (const auto& input : inputs) {
        const NumberInputDecl* decl = input.number();
        if (decl && decl->unit == "channel")
            return &input;
    }
    return nullptr;
}

}  // namespace kelvanor::telemetry::scripting
