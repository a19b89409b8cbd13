/*
 * Copies a script's declaration from the scripting types into the stored record types and writes
 * that record as JSON. script_meta_json drives the work: it maps the kind, then each input in
 * declared order, and leaves the JSON form to the record codec. Keeping the two sets of types
 * apart means a new field has to be copied here before it shows up in the JSON.
 */
#include "kelvanor-analysis-core/scripts/script_meta_json.hpp"

#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/record_declaration.hpp"
#include "kelvanor-application/records/script_library/script_meta_records.hpp"

namespace kelvanor::analysis {
namespace {

namespace stored = application::records::script_library;
namespace scripting = telemetry::scripting;

stored::ChannelDefault stored_default(const scripting::ChannelDefault& value) {
    if (const auto* predefined = std::get_if<scripting::ChannelDefault::Predefined>(&value.value)) {
        return {stored::PredefinedDefault{.predefined = predefined->name}};
    }
    // std::get throws if the variant holds anything but a recorded channel at this point.
    const auto& recorded = std::get<scripting::ChannelDefault::Recorded>(value.value);
    return {stored::RecordedDefault{.channel = recorded.channel, .system = recorded.system}};
}

}  // namespace

stored::ScriptKind stored_script_kind(scripting::ScriptKind kind) {
    switch (kind) {
        case scripting::ScriptKind::Events:
            return stored::ScriptKind::events;
        case scripting::ScriptKind::Aggregation:
            return stored::ScriptKind::aggregation;
        // Math leaves the switch for the final return, which also gives unlisted values a result.
        // Without a default label, compilers that check switches over enums can point out a kind
        // added later.
        case scripting::ScriptKind::Math:
            break;
    }
    return stored::ScriptKind::math;
}

stored::ScriptInputDecl stored_script_input(const scripting::ScriptInputDecl& input) {
    stored::ScriptInputDecl out{.name = input.name, .description = input.description};
    // An input without a channel part is taken as a number, so number() must be set once this
    // branch is passed.
    if (const auto* channel = input.channel()) {
        out.kind.value = stored::ChannelInput{
            .unit = channel->unit,
            .canonical_unit = channel->canonical_unit,
            .default_channel = channel->default_channel
                                   ? std::optional(stored_default(*channel->default_channel))
                                   : std::nullopt,
            .optional = channel->optional};
        return out;
    }
    const auto& number = *input.number();
    // The canonical unit comes from the concrete unit's kind and stays empty when there is no
    // concrete unit; the written unit is copied as it is.
    out.kind.value = stored::NumberInput{
        .default_value = number.default_value,
        .min = number.min,
        .max = number.max,
        .unit = number.unit,
        .canonical_unit =
            number.concrete_unit ? std::optional(number.concrete_unit->kind()) : std::nullopt,
        .setting = number.setting,
        .required = number.required};
    return out;
}

application::Json script_meta_json(const scripting::DeclarationSummary& summary) {
    stored::ScriptMeta meta{.kind = stored_script_kind(summary.kind),
                            .name = summary.name,
                            .description = summary.description,
                            .unit = summary.unit,
                            .canonical_unit = summary.unit_kind};
    // Inputs are appended in the order of the declaration.
    for (const auto& input : summary.inputs) {
        meta.inputs.push_back(stored_script_input(input));
    }
    return application::write_value<application::Record<stored::ScriptMeta>>(meta);
}

}  // namespace kelvanor::analysis
