/*
 * Declares the selection, a tagged choice between eleven telemetry queries, along with the record
 * behind each query that has its own members and the names of the interpolation modes.
 * Selection::spec ties the query names to positions in the Alternatives variant, and the record
 * specs describe what stands at those positions. The records mark themselves as variants of
 * "Selection" and carry identities below it, which keeps short names such as "Raw" or "Plot" apart
 * from other records.
 */
#include "kelvanor-application/records/telemetry/selection.hpp"

namespace kelvanor::application::records::telemetry {

// The parameter has no name because its value is not used; its type alone picks this overload for
// the enum. The spec holds names and no enumerator values, so a name belongs to an enumerator by
// position, and reordering either side would change what "linear" and "previous" mean.
const UnitEnumSpec& unit_enum_spec(Interpolation) {
    static const UnitEnumSpec spec{.name = "Interpolation",
                                   .identity = "kelvanor_application::telemetry::Interpolation",
                                   .names = {"linear", "previous"}};
    return spec;
}

namespace {

// The modules the program resolved for the script: filled in before the selection goes to the
// worker, and written only when there are any; not a member callers send.
FieldSpec<PreviewSelection> preview_modules_field() {
    // Omission and default work as a pair: a preview without modules is written with no "modules"
    // member, and the default lets that text be read back. Since callers don't send the member, it
    // is also kept out of the schema.
    auto spec = application::field<&PreviewSelection::modules, scripting::ScriptModules>(
        "modules", {.defaulted = true, .in_schema = false});
    // The test looks at the module sources, so a ScriptModules object that exists but holds no
    // sources counts as having nothing to write.
    spec.omitted = [](const PreviewSelection& preview) {
        return preview.modules.sources().empty();
    };
    return spec;
}

}  // namespace

// The field list mirrors PreviewArguments without source and snapshot, and adds the resolved
// modules. The path is not enough by itself for the worker's side: it says where `require` starts,
// while modules carries what the program already found there.
const RecordSpec<PreviewSelection>& PreviewSelection::spec() {
    static const auto spec = declare_record<PreviewSelection>(
        {.name = "Preview",
         .identity = "kelvanor_application::telemetry::Selection::Preview",
         .variant_of = "Selection"},
        {application::field<&PreviewSelection::script, kinds::Text>("script"),
         application::field<&PreviewSelection::path, kinds::Optional<kinds::Text>>(
             "path",
             {.description = "Library-relative path of the script; its `require` calls resolve\n"
                             "from there against the script library.",
              .write_only = true}),
         preview_modules_field(),
         application::field<&PreviewSelection::lap, kinds::Optional<kinds::UuidText>>("lap"),
         application::field<&PreviewSelection::reference, kinds::Optional<kinds::UuidText>>(
             "reference"),
         application::field<&PreviewSelection::overrides,
                            kinds::Map<UntaggedEnum<script_queries::Binding>>>("overrides"),
         application::field<&PreviewSelection::max_points, kinds::Usize>("max_points")});
    return spec;
}

// The lap query sits whole under one "selection" member, so its own members don't mix with the
// tag. The request reads as query "lap_channels" beside a selection object, and the next two
// records follow the same layout.
const RecordSpec<LapChannelsSelection>& LapChannelsSelection::spec() {
    static const auto spec = declare_record<LapChannelsSelection>(
        {.name = "LapChannels",
         .identity = "kelvanor_application::telemetry::Selection::LapChannels",
         .variant_of = "Selection"},
        {application::field<&LapChannelsSelection::selection, Record<lap_queries::Channels>>(
            "selection")});
    return spec;
}

// Wraps a Comparison in the same way, so a new comparison option is added to that record and needs
// no change here.
const RecordSpec<CompareLapsSelection>& CompareLapsSelection::spec() {
    static const auto spec = declare_record<CompareLapsSelection>(
        {.name = "CompareLaps",
         .identity = "kelvanor_application::telemetry::Selection::CompareLaps",
         .variant_of = "Selection"},
        {application::field<&CompareLapsSelection::selection, Record<lap_queries::Comparison>>(
            "selection")});
    return spec;
}

// Wraps an Optimal query; the member is again called "selection", and the tag tells which record
// it must be read as.
const RecordSpec<OptimalLapSelection>& OptimalLapSelection::spec() {
    static const auto spec = declare_record<OptimalLapSelection>(
        {.name = "OptimalLap",
         .identity = "kelvanor_application::telemetry::Selection::OptimalLap",
         .variant_of = "Selection"},
        {application::field<&OptimalLapSelection::selection, Record<lap_queries::Optimal>>(
            "selection")});
    return spec;
}

// Holds what is left of AggregateArguments once source, snapshot and math are taken away. The
// aggregations keep the same untagged kind in both, so an entry valid in the arguments has the
// same form here.
const RecordSpec<AggregateSelection>& AggregateSelection::spec() {
    static const auto spec = declare_record<AggregateSelection>(
        {.name = "Aggregate",
         .identity = "kelvanor_application::telemetry::Selection::Aggregate",
         .variant_of = "Selection"},
        {application::field<&AggregateSelection::offset, kinds::Usize>("offset"),
         application::field<&AggregateSelection::count, kinds::Usize>("count"),
         application::field<&AggregateSelection::channels, kinds::List<Record<ChannelName>>>(
             "channels"),
         application::field<&AggregateSelection::aggregations,
                            kinds::List<UntaggedEnum<AggregationArgument>>>("aggregations")});
    return spec;
}

// Both count and max_points are needed, as they are separate numbers: count goes with offset to
// mark the rows, and max_points is given apart from them. A range of 100000 rows may thus come
// with a max_points of 2000.
const RecordSpec<PlotSelection>& PlotSelection::spec() {
    static const auto spec = declare_record<PlotSelection>(
        {.name = "Plot",
         .identity = "kelvanor_application::telemetry::Selection::Plot",
         .variant_of = "Selection"},
        {application::field<&PlotSelection::offset, kinds::Usize>("offset"),
         application::field<&PlotSelection::count, kinds::Usize>("count"),
         application::field<&PlotSelection::max_points, kinds::Usize>("max_points"),
         application::field<&PlotSelection::channels, kinds::List<Record<ChannelName>>>(
             "channels")});
    return spec;
}

// Carries the grid and channels of ResampledArguments without source, snapshot and math. A member
// added to the grid has to be declared in both records, since neither spec is built from the
// other.
const RecordSpec<ResampledSelection>& ResampledSelection::spec() {
    static const auto spec = declare_record<ResampledSelection>(
        {.name = "Resampled",
         .identity = "kelvanor_application::telemetry::Selection::Resampled",
         .variant_of = "Selection"},
        {application::field<&ResampledSelection::start, kinds::F64>("start"),
         application::field<&ResampledSelection::step, kinds::F64>("step"),
         application::field<&ResampledSelection::count, kinds::Usize>("count"),
         application::field<&ResampledSelection::interpolation, UnitEnum<Interpolation>>(
             "interpolation"),
         application::field<&ResampledSelection::channels, kinds::List<Record<ChannelName>>>(
             "channels")});
    return spec;
}

// Here limit is a plain number and must be present, while the recorded Page has it optional
// because that one record serves several queries.
const RecordSpec<RawSelection>& RawSelection::spec() {
    static const auto spec = declare_record<RawSelection>(
        {.name = "Raw",
         .identity = "kelvanor_application::telemetry::Selection::Raw",
         .variant_of = "Selection"},
        {application::field<&RawSelection::offset, kinds::Usize>("offset"),
         application::field<&RawSelection::limit, kinds::Usize>("limit"),
         application::field<&RawSelection::channels, kinds::List<Record<ChannelName>>>(
             "channels")});
    return spec;
}

// Pages through laps by offset and limit, with a flag for sectors. None of the three is defaulted,
// so a caller states even a false flag.
const RecordSpec<LapsSelection>& LapsSelection::spec() {
    static const auto spec = declare_record<LapsSelection>(
        {.name = "Laps",
         .identity = "kelvanor_application::telemetry::Selection::Laps",
         .variant_of = "Selection"},
        {application::field<&LapsSelection::offset, kinds::Usize>("offset"),
         application::field<&LapsSelection::limit, kinds::Usize>("limit"),
         application::field<&LapsSelection::sectors, kinds::Bool>("sectors")});
    return spec;
}

// Two pairs of bounds live side by side: start and end are floating point and bound the range,
// while offset and limit are whole numbers and page through events. Mixing the pairs up would
// still convert for whole values, so the names matter.
const RecordSpec<EventsSelection>& EventsSelection::spec() {
    static const auto spec = declare_record<EventsSelection>(
        {.name = "Events",
         .identity = "kelvanor_application::telemetry::Selection::Events",
         .variant_of = "Selection"},
        {application::field<&EventsSelection::start, kinds::F64>("start"),
         application::field<&EventsSelection::end, kinds::F64>("end"),
         application::field<&EventsSelection::offset, kinds::Usize>("offset"),
         application::field<&EventsSelection::limit, kinds::Usize>("limit"),
         application::field<&EventsSelection::filters, kinds::List<Record<EventFilter>>>(
             "filters")});
    return spec;
}

// The template index is the position in Alternatives, and the text is the value of the "query"
// member. For example "plot" is position 6, so it is read through PlotSelection::spec and stands
// beside offset, count, max_points and channels. Positions 1 to 10 follow the order of the records
// above; moving a type in the variant means moving its index here, or a name would lead to another
// query's members.
const TaggedEnumSpec<Selection::Alternatives>& Selection::spec() {
    static const auto spec = declare_tagged_enum<Alternatives>(
        {.name = "Selection",
         .identity = "kelvanor_application::telemetry::Selection",
         .tag = "query",
         .variants = {
             tagged_variant<Alternatives, 0>("inspect"), tagged_variant<Alternatives, 1>("preview"),
             tagged_variant<Alternatives, 2>("lap_channels"),
             tagged_variant<Alternatives, 3>("compare_laps"),
             tagged_variant<Alternatives, 4>("optimal_lap"),
             tagged_variant<Alternatives, 5>("aggregate"), tagged_variant<Alternatives, 6>("plot"),
             tagged_variant<Alternatives, 7>("resampled"), tagged_variant<Alternatives, 8>("raw"),
             tagged_variant<Alternatives, 9>("laps"), tagged_variant<Alternatives, 10>("events")}});
    return spec;
}

}  // namespace kelvanor::application::records::telemetry
