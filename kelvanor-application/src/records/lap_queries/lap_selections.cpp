/*
 * Declares the JSON tables for what a lap query asks for: laps, channels, an axis, a page of rows
 * or a script preview. The axis is a plain name, a channel is told apart by its members, and a
 * referenced selection by a `query` tag, so three different enum forms meet here. Variant structs
 * have record tables of their own, which the enum specs refer to by position in their
 * `Alternatives` type. lap_references.cpp nests several of these types in its queries. Each table
 * is a function-local static that is built once and returned by reference.
 */
#include "kelvanor-application/records/lap_queries/lap_selections.hpp"

namespace kelvanor::application::records::lap_queries {

// The unnamed parameter only selects this overload by type; its value is not used. The order of
// the names carries meaning, because read_unit_enum yields the position in the list: `distance`
// gives 1 and `track_distance` gives 2. Reordering them would change which axis an index stands
// for.
const UnitEnumSpec& unit_enum_spec(Axis) {
    static const UnitEnumSpec spec{.name = "Axis",
                                   .identity = "kelvanor_application::lap_queries::Axis",
                                   .names = {"time", "distance", "track_distance"}};
    return spec;
}

// The record is published under its variant name, not its C++ name, and `variant_of` and the
// longer identity place it beneath ChannelSelection.
const RecordSpec<PredefinedChannel>& PredefinedChannel::spec() {
    static const auto spec = declare_record<PredefinedChannel>(
        {.name = "Predefined",
         .identity = "kelvanor_application::lap_queries::ChannelSelection::Predefined",
         .variant_of = "ChannelSelection"},
        {application::field<&PredefinedChannel::predefined, kinds::Text>("predefined")});
    return spec;
}

// Both members are needed to name a channel: the recording system, and the exact name within it.
const RecordSpec<RecordedChannel>& RecordedChannel::spec() {
    static const auto spec = declare_record<RecordedChannel>(
        {.name = "Recorded",
         .identity = "kelvanor_application::lap_queries::ChannelSelection::Recorded",
         .variant_of = "ChannelSelection"},
        {application::field<&RecordedChannel::system, kinds::Text>(
             "system", {.description = "the recording system of the channel"}),
         application::field<&RecordedChannel::name, kinds::Text>(
             "name", {.description = "the exact recorded channel name"})});
    return spec;
}

// The JSON carries no variant name, so the members have to tell the alternatives apart:
// `predefined` belongs to the first, `system` with `name` to the second. The numbers are positions
// in `Alternatives` and must be kept in step with that type. A new alternative needs members that
// set it apart from these two.
const UntaggedEnumSpec<ChannelSelection::Alternatives>& ChannelSelection::spec() {
    static const UntaggedEnumSpec<Alternatives> spec{
        .name = "ChannelSelection",
        .identity = "kelvanor_application::lap_queries::ChannelSelection",
        .variants = {untagged_struct<Alternatives, 0>(), untagged_struct<Alternatives, 1>()}};
    return spec;
}

// The reference is a required member of its own here, whereas Channels makes it optional.
const RecordSpec<Comparison>& Comparison::spec() {
    static const auto spec = declare_record<Comparison>(
        {.name = "Comparison", .identity = "kelvanor_application::lap_queries::Comparison"},
        {application::field<&Comparison::laps, kinds::List<kinds::UuidText>>(
             "laps", {.description = "the laps to compare, by lap identity"}),
         application::field<&Comparison::reference, kinds::UuidText>(
             "reference", {.description = "the reference lap the others are compared against"})});
    return spec;
}

const RecordSpec<Optimal>& Optimal::spec() {
    static const auto spec = declare_record<Optimal>(
        {.name = "Optimal", .identity = "kelvanor_application::lap_queries::Optimal"},
        {application::field<&Optimal::laps, kinds::List<kinds::UuidText>>(
            "laps", {.description = "the laps whose sectors build the optimal lap"})});
    return spec;
}

// Neither `offset` nor `limit` is marked as defaulted, unlike the members of the same names in
// InspectFile. `offset` is a row position and not a page number, so moving on by one page means
// adding `limit` to it.
const RecordSpec<Channels>& Channels::spec() {
    static const auto spec = declare_record<Channels>(
        {.name = "Channels", .identity = "kelvanor_application::lap_queries::Channels"},
        {application::field<&Channels::laps, kinds::List<kinds::UuidText>>(
             "laps", {.description = "the selected source laps"}),
         application::field<&Channels::reference, kinds::Optional<kinds::UuidText>>(
             "reference", {.description = "sealed reference among the selected source laps"}),
         application::field<&Channels::channels, kinds::List<UntaggedEnum<ChannelSelection>>>(
             "channels", {.description = "the channels to return"}),
         application::field<&Channels::axis, UnitEnum<Axis>>(
             "axis", {.description = "axis of the returned samples"}),
         application::field<&Channels::offset, kinds::Usize>(
             "offset", {.description = "first sample row of the page"}),
         application::field<&Channels::limit, kinds::Usize>(
             "limit", {.description = "number of sample rows in the page"})});
    return spec;
}

// Has the members of Channels without `laps`, since CombinedOptimalChannels supplies the laps
// through its `outings`. `reference` stands last here but second in Channels, so values listed by
// position for one do not fit the other.
const RecordSpec<OptimalSamples>& OptimalSamples::spec() {
    static const auto spec = declare_record<OptimalSamples>(
        {.name = "OptimalSamples", .identity = "kelvanor_application::lap_queries::OptimalSamples"},
        // The published schema describes the reference only.
        {application::field<&OptimalSamples::channels, kinds::List<UntaggedEnum<ChannelSelection>>>(
             "channels"),
         application::field<&OptimalSamples::axis, UnitEnum<Axis>>("axis"),
         application::field<&OptimalSamples::offset, kinds::Usize>("offset"),
         application::field<&OptimalSamples::limit, kinds::Usize>("limit"),
         application::field<&OptimalSamples::reference, kinds::Optional<kinds::UuidText>>(
             "reference",
             {.description = "Optional sealed reference among the selected source laps."})});
    return spec;
}

// Shares the short name `Channels` with the separate record above; the identity and `variant_of`
// keep the two apart. It has no `reference` member, because ReferencedQuery carries the reference
// beside the selection.
const RecordSpec<ReferencedChannels>& ReferencedChannels::spec() {
    static const auto spec = declare_record<ReferencedChannels>(
        {.name = "Channels",
         .identity = "kelvanor_application::lap_queries::ReferencedSelection::Channels",
         .variant_of = "ReferencedSelection"},
        {application::field<&ReferencedChannels::laps, kinds::List<kinds::UuidText>>(
             "laps", {.description = "the selected source laps"}),
         application::field<&ReferencedChannels::channels,
                            kinds::List<UntaggedEnum<ChannelSelection>>>(
             "channels", {.description = "the channels to return"}),
         application::field<&ReferencedChannels::axis, UnitEnum<Axis>>(
             "axis", {.description = "axis of the returned samples"}),
         application::field<&ReferencedChannels::offset, kinds::Usize>(
             "offset", {.description = "first sample row of the page"}),
         application::field<&ReferencedChannels::limit, kinds::Usize>(
             "limit", {.description = "number of sample rows in the page"})});
    return spec;
}

// Lists the target laps only, unlike Comparison, because the lap they are compared against is
// given by ReferencedQuery.
const RecordSpec<ReferencedCompare>& ReferencedCompare::spec() {
    static const auto spec = declare_record<ReferencedCompare>(
        {.name = "Compare",
         .identity = "kelvanor_application::lap_queries::ReferencedSelection::Compare",
         .variant_of = "ReferencedSelection"},
        {application::field<&ReferencedCompare::laps, kinds::List<kinds::UuidText>>(
            "laps", {.description = "target laps"})});
    return spec;
}

namespace {

// The modules and the script settings the program adds before the selection goes to the worker:
// written only when there are any, and not members callers send.
FieldSpec<ReferencedPreview> referenced_preview_modules_field() {
    // The spec is kept in a non-const local so that `omitted` can be set after the factory call;
    // this is why the field is built in a function and not inline in the table.
    auto spec = application::field<&ReferencedPreview::modules, scripting::ScriptModules>(
        "modules", {.defaulted = true, .in_schema = false});
    // The predicate receives the whole record and looks at the sources, so an empty module set is
    // left out of the written JSON in the same way as one never filled.
    spec.omitted = [](const ReferencedPreview& preview) {
        return preview.modules.sources().empty();
    };
    return spec;
}

// Null is the unset state of `settings`. An empty object is not null, so it would still be
// written.
FieldSpec<ReferencedPreview> referenced_preview_settings_field() {
    auto spec = application::field<&ReferencedPreview::settings, kinds::AnyValue>(
        "settings", {.defaulted = true, .in_schema = false});
    spec.omitted = [](const ReferencedPreview& preview) { return preview.settings.is_null(); };
    return spec;
}

}  // namespace

// Field order is part of the format, because records also have a positional form. Seven values are
// declared, and without the three defaulted ones `script`, `lap`, `overrides` and `max_points`
// remain. `path`, `modules` and `settings` therefore have to stay next to each other, and a new
// member among them would change which values can be left off together.
const RecordSpec<ReferencedPreview>& ReferencedPreview::spec() {
    static const auto spec = declare_record<ReferencedPreview>(
        {.name = "Preview",
         .identity = "kelvanor_application::lap_queries::ReferencedSelection::Preview",
         .variant_of = "ReferencedSelection"},
        {application::field<&ReferencedPreview::script, kinds::Text>(
             "script", {.description = "the callback script's source text"}),
         // Defaulted like the modules and settings after it, so the positional form may
         // leave the three off together; the schema offers it as input only, with no default.
         application::field<&ReferencedPreview::path, kinds::Optional<kinds::Text>>(
             "path",
             {.defaulted = true,
              .description = "Library-relative path of the script; its `require` calls resolve\n"
                             "from there against the script library.",
              .default_out_of_schema = true,
              .write_only = true}),
         referenced_preview_modules_field(), referenced_preview_settings_field(),
         application::field<&ReferencedPreview::lap, kinds::Optional<kinds::UuidText>>(
             "lap", {.description = "a target lap the output is limited to; no value: the whole "
                                    "outing"}),
         application::field<&ReferencedPreview::overrides,
                            kinds::Map<UntaggedEnum<script_queries::Binding>>>(
             "overrides", {.description = "explicit bindings of declared inputs; an empty object "
                                          "binds none"}),
         application::field<&ReferencedPreview::max_points, kinds::Usize>(
             "max_points", {.description = "greatest number of points of the returned curve"})});
    return spec;
}

// The lowercase strings are the values of the `query` member, not the capitalised names in the
// variants' own tables. Each is bound to a position in `Alternatives`: `{"query": "compare", ...}`
// selects 1, ReferencedCompare. Reordering that type without these lines would bind a tag to the
// wrong record. No variant may have a member called `query`, since the tag occupies that name in
// the same object.
const TaggedEnumSpec<ReferencedSelection::Alternatives>& ReferencedSelection::spec() {
    static const auto spec = declare_tagged_enum<Alternatives>(
        {.name = "ReferencedSelection",
         .identity = "kelvanor_application::lap_queries::ReferencedSelection",
         .tag = "query",
         .variants = {tagged_variant<Alternatives, 0>("channels"),
                      tagged_variant<Alternatives, 1>("compare"),
                      tagged_variant<Alternatives, 2>("preview")}});
    return spec;
}

}  // namespace kelvanor::application::records::lap_queries
