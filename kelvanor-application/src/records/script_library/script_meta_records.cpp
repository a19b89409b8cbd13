/*
 * Reads, writes and publishes script declarations, their inputs and the controls shown for them in
 * a preview. An input is one flat JSON object made of two halves: a head with name and
 * description, and a tagged kind whose keys stand beside them. The flattened templates split and
 * join these halves, and both ScriptInputDeclKind and InputControlKind use them with their own
 * head spec and kind enum. Reading runs in a fixed order: the head, then the tag put into its
 * named form, then the kind.
 */
#include "kelvanor-application/records/script_library/script_meta_records.hpp"

#include <cstdint>

namespace kelvanor::application::records::script_library {

using application::field;

namespace {

// The input's own keys; the kind's keys stand beside them and are read apart.
struct DeclHead {
    // Two specs describe this struct, DeclHead::spec() and control_head_spec(). A new member needs
    // a field in both, and also a place in write_flattened, which fills the struct by position.
    std::string name{};
    std::optional<std::string> description{};
    static const RecordSpec<DeclHead>& spec();
};

const RecordSpec<DeclHead>& DeclHead::spec() {
    // Unknown keys have to be skipped: the head is read from the whole object, where "kind" and
    // the kind's own keys are unknown to it. Refusing them would reject every input.
    static const auto spec = declare_record<DeclHead>(
        {.name = "ScriptInputDecl",
         .identity = "kelvanor_application::scripts::ScriptInputDecl",
         .unknown_keys = UnknownKeys::skip},
        {field<&DeclHead::name, kinds::Text>(
             "name", {.description = "the input's name, the key of its binding in `args`"}),
         field<&DeclHead::description, kinds::Optional<kinds::Text>>(
             "description", {.description = "the input's description"})});
    return spec;
}

const RecordSpec<DeclHead>& control_head_spec() {
    // Binds the same struct under another name and identity. The name is visible to callers: a
    // value that is not an object is reported against "struct InputControl" here and "struct
    // ScriptInputDecl" for the other spec.
    static const auto spec = declare_record<DeclHead>(
        {.name = "InputControl",
         .identity = "kelvanor_application::script_preview::InputControl",
         .unknown_keys = UnknownKeys::skip},
        {field<&DeclHead::name, kinds::Text>("name", {.description = "the input's name"}),
         field<&DeclHead::description, kinds::Optional<kinds::Text>>(
             "description", {.description = "the input's description"})});
    return spec;
}

// The kind is read from the held-back keys, where its tag may also be the
// variant's index: the object with an index tag spelled as its name.
template <typename KindEnum>
std::expected<std::optional<Json>, std::string> with_named_tag(const Json& value) {
    // There are three outcomes: nullopt when the tag is missing or not an index, so the caller
    // goes on with the original; a copy with the tag spelled out; or an error text. For
    // ScriptInputKind, {"kind": 1, "default": 2.5} becomes {"kind": "number", "default": 2.5}. The
    // value must already be an object, which read_flattened checks first.
    const auto tag = value.find("kind");
    // Only a non-negative integer can be an index: any other number is the tag reader's to
    // refuse as the wrong type. Values built in code hold small integers as signed.
    const bool index = tag != value.end() &&
                       (tag->is_number_unsigned() ||
                        (tag->is_number_integer() && tag->template get<std::int64_t>() >= 0));
    if (!index) {
        return std::nullopt;
    }
    const auto& names = KindEnum::spec().names;
    // The comparison is made in 64 bits before the index is narrowed to size_t. Where size_t is 32
    // bits, narrowing first could wrap a huge number into a valid index.
    if (tag->template get<std::uint64_t>() < names.size()) {
        Json named = value;
        named["kind"] = std::string(names[tag->template get<std::size_t>()]);
        return named;
    }
    // With two variants, a tag of 5 gives "invalid value: integer `5`, expected variant index 0 <=
    // i < 2".
    return std::unexpected("invalid value: integer `" + tag->dump() +
                           "`, expected variant index 0 <= i < " + std::to_string(names.size()));
}

// Reads the head keys and the tagged kind from one object.
template <typename KindEnum, typename Item>
ReadResult read_flattened(Json& value, const RecordSpec<DeclHead>& head_spec, Item& out,
                          const ReadContext& context) {
    // Checked before anything else, since the head reader and the tag lookup both work on keys.
    // The message names the head's struct, as the flat object is published under that name.
    if (!value.is_object()) {
        return std::unexpected(
            invalid_type_text(value, "struct " + std::string(head_spec.head.name)));
    }
    // The head's keys are none of the kind's, so the kind still finds its own keys whole once
    // the head has taken its texts.
    DeclHead head;
    if (auto read = read_declared(FieldSource{value}, head_spec, head, context); !read) {
        return read;
    }
    auto named = with_named_tag<KindEnum>(value);
    if (!named) {
        return std::unexpected(named.error());
    }
    // May refer to the copy held inside named, so named has to stay alive until the kind has been
    // read. Without a rewritten tag, the caller's own value is used and no copy is made.
    Json& tagged = named->has_value() ? **named : value;
    if (auto read = TaggedEnum<KindEnum>::read(tagged, out.kind, context); !read) {
        return read;
    }
    // Moved only after both halves were read, so a failed read leaves the name and description of
    // out as they were.
    out.name = std::move(head.name);
    out.description = std::move(head.description);
    return {};
}

template <typename KindEnum, typename Item>
Json write_flattened(const RecordSpec<DeclHead>& head_spec, const Item& item) {
    // Head keys go in first, then the members of the kind. On a shared key the kind would
    // overwrite the head, so a kind record must not declare a key called "name" or "description".
    Json out = Json::object();
    write_declared_fields(head_spec, DeclHead{item.name, item.description}, out);
    // Kept in a named variable because items() refers to the object it is called on; a temporary
    // would be gone while the loop still runs.
    const Json kind = TaggedEnum<KindEnum>::write(item.kind);
    for (const auto& [key, member] : kind.items()) {
        out[key] = member;
    }
    return out;
}

template <typename KindEnum>
Json flattened_schema(const RecordSpec<DeclHead>& head_spec, SchemaGenerator& generator) {
    // The head's properties stand directly in the schema, and the kind joins through a one-element
    // "allOf". A value must satisfy both, which matches how read_flattened reads the same object
    // twice. The kind may come back as a "$ref", and "allOf" keeps it intact.
    Json schema = declared_record_schema(head_spec, generator, false);
    schema["allOf"] =
        Json::array({generator.request_subschema(TaggedEnum<KindEnum>::schema_type())});
    return schema;
}

}  // namespace

const UnitEnumSpec& unit_enum_spec(ScriptKind) {
    // The ScriptKind parameter has no name because just its type matters, to pick this overload.
    // The names are tied to the enumerators by position alone, so the list must follow the order
    // of the enum.
    static const UnitEnumSpec spec{.name = "ScriptKind",
                                   .identity = "kelvanor_application::scripts::ScriptKind",
                                   .names = {"math", "events", "aggregation"}};
    return spec;
}

const RecordSpec<RecordedDefault>& RecordedDefault::spec() {
    // The required key "channel" marks this form of a default. The system is optional and narrows
    // down where the channel was recorded.
    static const auto spec = declare_record<RecordedDefault>(
        {.name = "Recorded", .identity = "kelvanor_application::scripts::ChannelDefault::Recorded"},
        {field<&RecordedDefault::channel, kinds::Text>(
             "channel", {.description = "the recorded channel's exact name"}),
         field<&RecordedDefault::system, kinds::Optional<kinds::Text>>(
             "system", {.description = "the recording system"})});
    return spec;
}

const RecordSpec<PredefinedDefault>& PredefinedDefault::spec() {
    // Its single required key, "predefined", differs from the key required by RecordedDefault,
    // which keeps the two forms distinguishable without a tag.
    static const auto spec = declare_record<PredefinedDefault>(
        {.name = "Predefined",
         .identity = "kelvanor_application::scripts::ChannelDefault::Predefined"},
        {field<&PredefinedDefault::predefined, kinds::Text>(
            "predefined", {.description = "the name of a standard channel"})});
    return spec;
}

const UntaggedEnumSpec<ChannelDefault::Alternatives>& ChannelDefault::spec() {
    // No key names the variant, so the required keys decide: {"predefined": "Speed"} lacks
    // "channel" and can fit only PredefinedDefault. Giving both records the same required keys
    // would make them ambiguous.
    static const UntaggedEnumSpec<Alternatives> spec{
        .name = "ChannelDefault",
        .identity = "kelvanor_application::scripts::ChannelDefault",
        .variants = {untagged_struct<Alternatives, 0>(), untagged_struct<Alternatives, 1>()},
        .description = "the channel bound when the input is not bound explicitly"};
    return spec;
}

const RecordSpec<ChannelInput>& ChannelInput::spec() {
    // Skips unknown keys because the object also holds the head's "name" and "description". The
    // JSON key "default" is a reserved word in C++, hence the member default_channel.
    static const auto spec = declare_record<ChannelInput>(
        {.name = "Channel",
         .identity = "kelvanor_application::scripts::ScriptInputKind::Channel",
         .unknown_keys = UnknownKeys::skip,
         .variant_of = "ScriptInputKind"},
        {field<&ChannelInput::unit, kinds::Optional<kinds::Text>>(
             "unit", {.description = "the unit text that compatible channels must match"}),
         field<&ChannelInput::canonical_unit, kinds::Optional<units::CanonicalUnit>>(
             "canonical_unit", {.description = "the kind of quantity of `unit`"}),
         field<&ChannelInput::default_channel, kinds::Optional<UntaggedEnum<ChannelDefault>>>(
             "default", {.description = "the channel bound when the input is not bound"}),
         field<&ChannelInput::optional, kinds::Bool>(
             "optional", {.defaulted = true, .description = "the input may stay unbound"})});
    return spec;
}

const RecordSpec<NumberInput>& NumberInput::spec() {
    // The default is required even when a setting supplies the number or the input must be bound.
    // Unit, canonical_unit and setting leave no key behind when unset, and required leaves none
    // while it has its default value. The bounds min and max carry no such option.
    static const auto spec = declare_record<NumberInput>(
        {.name = "Number",
         .identity = "kelvanor_application::scripts::ScriptInputKind::Number",
         .unknown_keys = UnknownKeys::skip,
         .variant_of = "ScriptInputKind"},
        {field<&NumberInput::default_value, kinds::F64>(
             "default", {.description = "the number used when the input is not bound"}),
         field<&NumberInput::min, kinds::Optional<kinds::F64>>("min",
                                                               {.description = "lower bound"}),
         field<&NumberInput::max, kinds::Optional<kinds::F64>>("max",
                                                               {.description = "upper bound"}),
         field<&NumberInput::unit, kinds::Optional<kinds::Text>>(
             "unit", {.omit = Omit::when_none, .description = "the unit text of the number"}),
         field<&NumberInput::canonical_unit, kinds::Optional<units::CanonicalUnit>>(
             "canonical_unit",
             {.omit = Omit::when_none, .description = "the kind of quantity of `unit`"}),
         field<&NumberInput::setting, kinds::Optional<kinds::Text>>(
             "setting", {.omit = Omit::when_none,
                         .description = "the name of a script setting that supplies the number"}),
         field<&NumberInput::required, kinds::Bool>("required",
                                                    {.defaulted = true,
                                                     .omit = Omit::when_default,
                                                     .description = "the input must be bound"})});
    return spec;
}

const TaggedEnumSpec<ScriptInputKind::Alternatives>& ScriptInputKind::spec() {
    // The order of the variants is part of the input format, because with_named_tag accepts an
    // index as the tag: 0 means "channel" and 1 means "number". Add new variants at the end, or
    // existing indexes change meaning.
    static const auto spec = declare_tagged_enum<Alternatives>(
        {.name = "ScriptInputKind",
         .identity = "kelvanor_application::scripts::ScriptInputKind",
         .tag = "kind",
         .unknown_keys = UnknownKeys::skip,
         .variants = {tagged_variant<Alternatives, 0>("channel", "the input reads a channel"),
                      tagged_variant<Alternatives, 1>("number", "the input takes a number")}});
    return spec;
}

// Head and kind are read from the same object, so errors of either half come back as the result of
// this one call.
ReadResult ScriptInputDeclKind::read(Json& value, Value& out, const ReadContext& context) {
    return read_flattened<ScriptInputKind>(value, DeclHead::spec(), out, context);
}

// Must use the same head spec and kind enum as read, or a written declaration could not be read
// back.
Json ScriptInputDeclKind::write(const Value& value) {
    return write_flattened<ScriptInputKind>(DeclHead::spec(), value);
}

SchemaType ScriptInputDeclKind::schema_type() {
    // The flag false places the schema under "$defs", so a list of inputs refers to one
    // definition. The lambda captures nothing; it fetches the head spec when the schema is built.
    return {"ScriptInputDecl", "kelvanor_application::scripts::ScriptInputDecl", false,
            [](SchemaGenerator& generator) {
                return flattened_schema<ScriptInputKind>(DeclHead::spec(), generator);
            }};
}

const RecordSpec<ScriptMeta>& ScriptMeta::spec() {
    // Inputs pass through ScriptInputDeclKind, so each element is a flat object with its head and
    // kind side by side. Unlike in ChannelInput, unit and canonical_unit are not optional here: a
    // declaration must state both. A missing kind is accepted and takes the default.
    static const auto spec = declare_record<ScriptMeta>(
        {.name = "ScriptMeta",
         .identity = "kelvanor_application::scripts::ScriptMeta",
         .unknown_keys = UnknownKeys::skip,
         .description = "the parsed declaration of one script"},
        {field<&ScriptMeta::kind, UnitEnum<ScriptKind>>(
             "kind", {.defaulted = true, .description = "the script's kind"}),
         field<&ScriptMeta::name, kinds::Text>("name", {.description = "the declared name"}),
         field<&ScriptMeta::description, kinds::Text>("description",
                                                      {.description = "the declared description"}),
         field<&ScriptMeta::unit, kinds::Text>("unit", {.description = "the declared unit text"}),
         field<&ScriptMeta::canonical_unit, units::CanonicalUnit>(
             "canonical_unit", {.description = "the kind of quantity that `unit` denotes"}),
         field<&ScriptMeta::inputs, kinds::List<ScriptInputDeclKind>>(
             "inputs", {.description = "the declared inputs in declaration order"})});
    return spec;
}

const RecordSpec<PersistedMathChannelDefinition>& PersistedMathChannelDefinition::spec() {
    using D = PersistedMathChannelDefinition;
    // The record can describe a file whose declaration is not available: meta is then absent and
    // error may hold the reason, while file_name and source are still required. The kind is also
    // kept beside meta, which has a kind of its own, so it remains readable when meta is absent.
    static const auto spec = declare_record<D>(
        {.name = "PersistedMathChannelDefinition",
         .identity = "kelvanor_desk::math_channels::PersistedMathChannelDefinition",
         .unknown_keys = UnknownKeys::skip},
        {field<&D::file_name, kinds::Text>(
             "file_name", {.description = "the library-relative path of the file"}),
         field<&D::source, kinds::Text>("source", {.description = "the file's source text"}),
         field<&D::meta, kinds::Optional<Record<ScriptMeta>>>(
             "meta", {.description = "the script's parsed declaration"}),
         field<&D::kind, UnitEnum<ScriptKind>>(
             "kind", {.defaulted = true, .description = "the script's kind"}),
         field<&D::error, kinds::Optional<kinds::Text>>(
             "error", {.description = "the last failure to read or validate the file"}),
         field<&D::read_failed, kinds::Bool>(
             "read_failed", {.defaulted = true, .description = "the file could not be read"}),
         field<&D::module, kinds::Bool>(
             "module", {.defaulted = true,
                        .description = "the file is a library module rather than a script"})});
    return spec;
}

const RecordSpec<PreviewChannelChoice>& PreviewChannelChoice::spec() {
    // Published as "ChannelChoice", with an identity under script_preview. The binding is AnyValue
    // because the receiver does not need to interpret it: it shows the label and sends the binding
    // back as it came.
    static const auto spec = declare_record<PreviewChannelChoice>(
        {.name = "ChannelChoice",
         .identity = "kelvanor_application::script_preview::ChannelChoice",
         .unknown_keys = UnknownKeys::skip},
        {field<&PreviewChannelChoice::binding, kinds::AnyValue>(
             "binding", {.description = "the binding to send back when this choice is taken"}),
         field<&PreviewChannelChoice::label, kinds::Text>(
             "label", {.description = "the text shown for the choice"})});
    return spec;
}

const RecordSpec<NumberControl>& NumberControl::spec() {
    // The preview's counterpart of NumberInput, reduced to what a control needs: the default and,
    // where known, the bounds and kind of quantity. It also skips unknown keys, since name and
    // description lie in the same object.
    static const auto spec = declare_record<NumberControl>(
        {.name = "Number",
         .identity = "kelvanor_application::script_preview::InputKind::Number",
         .unknown_keys = UnknownKeys::skip,
         .variant_of = "InputKind"},
        {field<&NumberControl::default_value, kinds::F64>("default"),
         field<&NumberControl::min, kinds::Optional<kinds::F64>>("min"),
         field<&NumberControl::max, kinds::Optional<kinds::F64>>("max"),
         field<&NumberControl::canonical_unit, kinds::Optional<units::CanonicalUnit>>(
             "canonical_unit")});
    return spec;
}

const RecordSpec<ChannelControl>& ChannelControl::spec() {
    // Here optional is not defaulted, unlike in ChannelInput, so the key must be present. The same
    // holds for choices_truncated, which lets a client tell a shortened list of choices from a
    // complete one.
    static const auto spec = declare_record<ChannelControl>(
        {.name = "Channel",
         .identity = "kelvanor_application::script_preview::InputKind::Channel",
         .unknown_keys = UnknownKeys::skip,
         .variant_of = "InputKind"},
        {field<&ChannelControl::unit, kinds::Optional<kinds::Text>>("unit"),
         field<&ChannelControl::optional, kinds::Bool>("optional"),
         field<&ChannelControl::automatic, kinds::Optional<kinds::Text>>("automatic"),
         field<&ChannelControl::choices, kinds::Shared<kinds::List<Record<PreviewChannelChoice>>>>(
             "choices"),
         field<&ChannelControl::choices_truncated, kinds::Bool>("choices_truncated")});
    return spec;
}

const TaggedEnumSpec<InputKind::Alternatives>& InputKind::spec() {
    // The order is the reverse of ScriptInputKind: as an index tag, 0 means "number" here and
    // "channel" there. The two lists must not be aligned or swapped casually, because that changes
    // what a numeric tag selects.
    static const auto spec = declare_tagged_enum<Alternatives>(
        {.name = "InputKind",
         .identity = "kelvanor_application::script_preview::InputKind",
         .tag = "kind",
         .unknown_keys = UnknownKeys::skip,
         .variants = {tagged_variant<Alternatives, 0>("number"),
                      tagged_variant<Alternatives, 1>("channel")}});
    return spec;
}

// Follows the same path as ScriptInputDeclKind::read, with InputKind for the tag and the control
// head for the texts and error wording.
ReadResult InputControlKind::read(Json& value, Value& out, const ReadContext& context) {
    return read_flattened<InputKind>(value, control_head_spec(), out, context);
}

// Pairs with read through the same head spec and enum; change them together.
Json InputControlKind::write(const Value& value) {
    return write_flattened<InputKind>(control_head_spec(), value);
}

}  // namespace kelvanor::application::records::script_library
