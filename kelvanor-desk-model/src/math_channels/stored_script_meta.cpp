/*
 * Converts script metadata between its stored record form and the form the scripting library uses.
 * Towards storage it relies on the shared analysis converters; the way back is built from the
 * helpers here. Both directions copy the plain fields and then append the inputs one by one, so
 * their order is kept. The concrete unit of a number input is not read from the record but worked
 * out again from its unit text.
 */
#include "kelvanor-desk-model/math_channels/stored_script_meta.hpp"

#include <string_view>

#include "kelvanor-analysis-core/scripts/script_meta_json.hpp"

namespace kelvanor::desk {
namespace {

namespace stored = application::records::script_library;
namespace scripting = telemetry::scripting;

scripting::ScriptKind script_kind(stored::ScriptKind kind) {
    switch (kind) {
        case stored::ScriptKind::events:
            return scripting::ScriptKind::Events;
        case stored::ScriptKind::aggregation:
            return scripting::ScriptKind::Aggregation;
        // Math shares the return after the switch, so a value outside the enumerators also becomes
        // Math. With no default label, compilers can warn when a new kind is not handled.
        case stored::ScriptKind::math:
            break;
    }
    return scripting::ScriptKind::Math;
}

scripting::ChannelDefault script_default(const stored::ChannelDefault& value) {
    if (const auto* predefined = std::get_if<stored::PredefinedDefault>(&value.value))
        return {scripting::ChannelDefault::Predefined{.name = predefined->predefined}};
    // std::get throws if the variant holds neither kind of default, so a new alternative needs its
    // own branch above.
    const auto& recorded = std::get<stored::RecordedDefault>(value.value);
    return {scripting::ChannelDefault::Recorded{.channel = recorded.channel,
                                                .system = recorded.system}};
}

// A plain number and an aggregation's "channel" have no concrete unit.
std::optional<telemetry::ConcreteUnit> concrete_unit(const std::optional<std::string>& unit) {
    // The absent case must be tested first, as the other two dereference the text. Blank text such
    // as "  " counts as no unit, while "km/h" goes on to the parser.
    if (!unit || *unit == "channel" || unit->find_first_not_of(" \t\r\n") == std::string_view::npos)
        return std::nullopt;
    return telemetry::ConcreteUnit::parse(*unit);
}

// An input is either a channel or a number. The kind starts empty and is filled by the matching
// branch; as with the defaults, std::get throws on anything else.
scripting::ScriptInputDecl script_input(const stored::ScriptInputDecl& input) {
    scripting::ScriptInputDecl out{
        .name = input.name, .description = input.description, .kind = {}};
    if (const auto* channel = std::get_if<stored::ChannelInput>(&input.kind.value)) {
        out.kind = scripting::ChannelInputDecl{
            .default_channel = channel->default_channel
                                   ? std::optional(script_default(*channel->default_channel))
                                   : std::nullopt,
            .optional = channel->optional,
            .unit = channel->unit,
            .canonical_unit = channel->canonical_unit};
        return out;
    }
    const auto& number = std::get<stored::NumberInput>(input.kind.value);
    out.kind = scripting::NumberInputDecl{.default_value = number.default_value,
                                          .min = number.min,
                                          .max = number.max,
                                          .setting = number.setting,
                                          .required = number.required,
                                          .unit = number.unit,
                                          .concrete_unit = concrete_unit(number.unit)};
    return out;
}

}  // namespace

stored::ScriptMeta stored_script_meta(const scripting::ScriptMeta& meta) {
    stored::ScriptMeta out{.kind = analysis::stored_script_kind(meta.kind),
                           .name = meta.name,
                           .description = meta.description,
                           .unit = meta.unit,
                           .canonical_unit = meta.canonical_unit,
                           .inputs = {}};
    for (const auto& input : meta.inputs)
        out.inputs.push_back(analysis::stored_script_input(input));
    return out;
}

// Counterpart of stored_script_meta; a field added to one must be added to the other, or it is
// lost on the way through storage.
scripting::ScriptMeta script_meta_from_stored(const stored::ScriptMeta& stored) {
    scripting::ScriptMeta out{.kind = script_kind(stored.kind),
                              .name = stored.name,
                              .description = stored.description,
                              .unit = stored.unit,
                              .canonical_unit = stored.canonical_unit,
                              .inputs = {}};
    for (const auto& input : stored.inputs)
        out.inputs.push_back(script_input(input));
    return out;
}

}  // namespace kelvanor::desk
