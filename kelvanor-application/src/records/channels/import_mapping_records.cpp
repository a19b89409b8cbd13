/*
 * Describes the user's choices of which recorded channel feeds each predefined label, and turns
 * them into the import library's form. Mapping entries are read through their spec, and
 * import_choices then copies them over with the time unit. The label and unit schemas are
 * generated from the label names and the library's allowed units, so the advertised values follow
 * those tables. Assignments are converted in both directions between a kind-plus-channel struct
 * and a variant.
 */
#include "kelvanor-application/records/channels/import_mapping_records.hpp"

#include <algorithm>

#include "telemetry-lib/telemetry_files/import_configuration.hpp"

namespace kelvanor::application::records::channels {

using application::field;

const UnitEnumSpec& labeled_channel_spec() {
    static const UnitEnumSpec spec{
        .name = "LabeledChannel",
        .identity = "telemetry::LabeledChannel",
        .names = {"Speed", "Heading", "Latitude", "Longitude", "Distance", "Throttle", "Brake",
                  "SteeringAngle", "Clutch", "Gear", "Rpm", "LongitudinalG", "LateralG", "YawRate",
                  "VerticalG"}};
    return spec;
}

// Defined, Explicit and Remembered all carry a ChannelName and differ only in where the choice
// came from. None carries no data, hence external_unit in place of external_newtype.
const ExternalEnumSpec<LabeledChannelAssignmentDeclaration::Alternatives>&
LabeledChannelAssignmentDeclaration::spec() {
    using A = Alternatives;
    static const auto spec = declare_external_enum<A>(
        {.name = "LabeledChannelAssignment",
         .identity = "telemetry::LabeledChannelAssignment",
         .variants = {
             external_newtype<A, 0, ChannelName>("Defined", "named by the file itself"),
             external_newtype<A, 1, ChannelName>("Explicit", "chosen by the user for this import"),
             external_newtype<A, 2, ChannelName>("Remembered",
                                                 "a choice remembered from earlier imports"),
             external_unit<A, 3>("None", "not bound")}});
    return spec;
}

tl::LabeledChannelAssignment LabeledChannelAssignmentDeclaration::from_alternatives(
    Alternatives&& alternatives) {
    using Kind = tl::LabeledChannelAssignment::Kind;
    // This cast requires the values of Kind to follow the order of Alternatives: index 1 must be
    // Explicit and index 3 None. A change to either order would silently relabel assignments.
    const auto kind = static_cast<Kind>(alternatives.index());
    if (kind == Kind::None) {
        return tl::LabeledChannelAssignment::none();
    }
    return {kind, std::visit(
                      [](auto&& value) -> tl::ChannelName {
                          // visit instantiates the lambda for every alternative, so the NoData
                          // case has to compile and return a ChannelName, although None has
                          // already returned above.
                          if constexpr (std::is_same_v<std::decay_t<decltype(value)>, NoData>) {
                              return {};
                          } else {
                              return std::move(value);
                          }
                      },
                      std::move(alternatives))};
}

LabeledChannelAssignmentDeclaration::Alternatives LabeledChannelAssignmentDeclaration::alternatives(
    const Value& assignment) {
    using Kind = tl::LabeledChannelAssignment::Kind;
    // in_place_index is required because three alternatives have the same type, so the channel
    // alone could not say which one to build.
    switch (assignment.kind) {
        case Kind::Defined:
            return Alternatives(std::in_place_index<0>, assignment.channel);
        case Kind::Explicit:
            return Alternatives(std::in_place_index<1>, assignment.channel);
        case Kind::Remembered:
            return Alternatives(std::in_place_index<2>, assignment.channel);
        case Kind::None:
            break;
    }
    return Alternatives(std::in_place_index<3>);
}

// Taken from the same name table that labeled_channel_spec serves, so a label added there shows up
// in the schema without a second edit.
Json label_schema() {
    Json names = Json::array();
    for (const std::string_view name : labeled_channel_spec().names) {
        names.push_back(std::string(name));
    }
    return {{"type", "string"}, {"enum", std::move(names)}};
}

Json unit_schema() {
    // The list starts with one null entry, because a mapping gives null when its label needs no
    // unit.
    Json units = Json::array({nullptr});
    for (const auto label : tl::all_labeled_channels) {
        for (const tl::ConcreteUnit unit : tl::allowed_units_for_kind(label)) {
            Json written = units::ConcreteUnit::write(unit);
            // Several labels can allow the same unit, and each written form is kept once, in the
            // order first met. The result is the union over the labels, so passing this schema
            // does not prove that a unit suits the chosen label.
            if (std::find(units.begin(), units.end(), written) == units.end()) {
                units.push_back(std::move(written));
            }
        }
    }
    return {{"enum", std::move(units)}};
}

SchemaType ImportLabel::schema_type() {
    return {"ImportLabel", "kelvanor_application::channels::ImportLabel", true,
            [](SchemaGenerator&) { return label_schema(); }};
}

SchemaType ImportSourceUnit::schema_type() {
    return {"ImportSourceUnit", "kelvanor_application::channels::ImportSourceUnit", true,
            [](SchemaGenerator&) { return unit_schema(); }};
}

// A second spec for tl::ChannelName, next to channel_name_spec, with its own name and identity. A
// key changed in one is not changed in the other.
const RecordSpec<tl::ChannelName>& recorded_channel_spec() {
    static const auto spec = declare_record<tl::ChannelName>(
        {.name = "RecordedChannel",
         .identity = "kelvanor_application::channels::RecordedChannel",
         .unknown_keys = UnknownKeys::skip},
        {field<&tl::ChannelName::system, kinds::Text>("system"),
         field<&tl::ChannelName::name, kinds::Text>("name")});
    return spec;
}

// A null channel is a valid entry meaning "leave this label unmapped", which differs from having
// no entry for the label.
const RecordSpec<Mapping>& Mapping::spec() {
    static const auto spec = declare_record<Mapping>(
        {.name = "Mapping", .identity = "kelvanor_application::channels::Mapping"},
        {field<&Mapping::label, ImportLabel>(
             "label", {.description = "Exact predefined label returned by imports.inspect_file."}),
         field<&Mapping::channel, kinds::Optional<RecordedChannel>>(
             "channel", {.description = "Exact recorded system/name, or null to leave an optional "
                                        "label unmapped."}),
         // Callers name the unit always, null when the label needs none.
         field<&Mapping::source_unit, ImportSourceUnit>(
             "source_unit",
             {.description = "An allowed source-unit value from imports.inspect_file, when needed.",
              .required_in_schema = true})});
    return spec;
}

// Keeps the entries in order and neither merges duplicate labels nor checks units against labels.
// An empty list gives empty choices, with time_unit still passed on, including when it has no
// value.
tl::ImportChoices import_choices(const std::vector<Mapping>& mappings,
                                 std::optional<tl::TimeUnit> time_unit) {
    tl::ImportChoices choices{.choices = {}, .time_unit = time_unit};
    for (const Mapping& mapping : mappings)
        choices.choices.push_back({.label = mapping.label,
                                   .channel = mapping.channel,
                                   .source_unit = mapping.source_unit});
    return choices;
}

}  // namespace kelvanor::application::records::channels
