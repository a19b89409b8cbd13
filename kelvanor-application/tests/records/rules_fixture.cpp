/*
 * Declares small records and enums that between them use many of the field kinds and options of
 * the record rules. Each spec is a function-local static, built on first use and then shared by
 * reference, so specs can refer to other types without depending on start-up order. Records list
 * their fields by member pointer, kind and key, and the enums tie their variants to positions in
 * an `Alternatives` type.
 */
#include "records/rules_fixture.hpp"

namespace kelvanor::application::rules_fixture {

// The argument just selects the overload by type; its value is ignored. No enumerator stands
// beside a name, so the order of the names is what links them to `Mode`.
const UnitEnumSpec& unit_enum_spec(Mode) {
    static const UnitEnumSpec spec{.name = "Mode",
                                   .identity = "fixture::Mode",
                                   .names = {"time", "distance", "track_distance"}};
    return spec;
}

const UnitEnumSpec& unit_enum_spec(Speed) {
    static const UnitEnumSpec spec{
        .name = "Speed", .identity = "fixture::Speed", .names = {"slow", "fast"}};
    return spec;
}

// `tags`, `flag` and `mode` are marked as defaulted, whereas `snapshot` is optional by its kind,
// so the two ways of leaving a field out sit side by side. `small` is limited to 0 through 255.
const RecordSpec<Sample>& Sample::spec() {
    static const auto spec = declare_record<Sample>(
        {.name = "Sample", .identity = "fixture::Sample"},
        {field<&Sample::source, kinds::UuidText>("source"),
         field<&Sample::snapshot, kinds::Optional<kinds::UuidText>>("snapshot"),
         field<&Sample::offset, kinds::Usize>("offset"), field<&Sample::small, kinds::U8>("small"),
         field<&Sample::gain, kinds::F32>("gain", {.description = "Gain factor"}),
         field<&Sample::tags, kinds::List<kinds::Text>>("tags", {.defaulted = true}),
         field<&Sample::flag, kinds::Bool>("flag", {.defaulted = true}),
         field<&Sample::mode, UnitEnum<Mode>>("mode", {.defaulted = true})});
    return spec;
}

// Differs from `Sample` in two options: unknown keys are skipped, and an empty `label` is omitted
// on writing, not written as null.
const RecordSpec<Published>& Published::spec() {
    static const auto spec = declare_record<Published>(
        {.name = "Published", .identity = "fixture::Published", .unknown_keys = UnknownKeys::skip},
        {field<&Published::revision, kinds::U64>("revision"),
         field<&Published::label, kinds::Optional<kinds::Text>>("label",
                                                                {.omit = Omit::when_none})});
    return spec;
}

// The edge case of a record without fields.
const RecordSpec<Nothing>& Nothing::spec() {
    static const auto spec =
        declare_record<Nothing>({.name = "Nothing", .identity = "fixture::Nothing"}, {});
    return spec;
}

// `variant_of` names the enum this record belongs to, and has to match the name in
// `Action::spec()`.
const RecordSpec<Rename>& Rename::spec() {
    static const auto spec = declare_record<Rename>(
        {.name = "Rename", .identity = "fixture::Rename", .variant_of = "Action"},
        {field<&Rename::target, kinds::UuidText>("target"),
         field<&Rename::name, kinds::Text>("name")});
    return spec;
}

const RecordSpec<Move>& Move::spec() {
    static const auto spec =
        declare_record<Move>({.name = "Move", .identity = "fixture::Move", .variant_of = "Action"},
                             {field<&Move::by, kinds::U64>("by"),
                              field<&Move::mode, UnitEnum<Mode>>("mode", {.defaulted = true})});
    return spec;
}

// The number in each `tagged_variant` is an index into `Alternatives`, so reordering that type
// without changing these would attach a tag to the wrong alternative.
const TaggedEnumSpec<Action::Alternatives>& Action::spec() {
    static const auto spec = declare_tagged_enum<Alternatives>(
        {.name = "Action",
         .identity = "fixture::Action",
         .tag = "operation",
         .variants = {tagged_variant<Alternatives, 0>("rename"),
                      tagged_variant<Alternatives, 1>("move"),
                      tagged_variant<Alternatives, 2>("reset", "Start again")}});
    return spec;
}

const RecordSpec<Named>& Named::spec() {
    static const auto spec = declare_record<Named>(
        {.name = "Named", .identity = "fixture::Named", .variant_of = "Argument"},
        {field<&Named::named, kinds::Text>("named")});
    return spec;
}

// No tag tells the alternatives apart, so the form of the value must: a number, a string, or the
// record with the key `named`.
const UntaggedEnumSpec<Argument::Alternatives>& Argument::spec() {
    static const UntaggedEnumSpec<Alternatives> spec{
        .name = "Argument",
        .identity = "fixture::Argument",
        .variants = {untagged_value<Alternatives, 0, kinds::F64>(),
                     untagged_value<Alternatives, 1, kinds::Text>(),
                     untagged_struct<Alternatives, 2>()}};
    return spec;
}

// The type contains itself through `children`. Building this spec must not call `Tree::spec()`
// again, because re-entering the initialisation of a function-local static is undefined; the field
// therefore names `Record<Tree>` as a type. `range` holds two numbers or nothing, and `widths`
// holds exactly three.
const RecordSpec<Tree>& Tree::spec() {
    static const auto spec = declare_record<Tree>(
        {.name = "Tree", .identity = "fixture::Tree"},
        {field<&Tree::children, kinds::List<Record<Tree>>>("children", {.defaulted = true}),
         field<&Tree::range, kinds::Optional<kinds::Pair<kinds::F64, kinds::F64>>>("range"),
         field<&Tree::extra, kinds::AnyValue>("extra", {.defaulted = true}),
         field<&Tree::widths, kinds::FixedArray<kinds::F32, 3>>("widths", {.defaulted = true}),
         field<&Tree::arguments, kinds::Map<UntaggedEnum<Argument>>>("arguments",
                                                                     {.defaulted = true})});
    return spec;
}

}  // namespace kelvanor::application::rules_fixture
