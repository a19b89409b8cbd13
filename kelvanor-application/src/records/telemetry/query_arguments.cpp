/*
 * Declares the basic telemetry queries, raw samples, plots and laps, along with the small types
 * that other requests reuse: channel names, event filters and the export format. Raw and plot
 * requests pair a `channels` list with a `math` list, so a channel can be defined and selected in
 * the same request. Offsets and limits are separate fields, which lets a caller step through a
 * long result in pages.
 */
#include "kelvanor-application/records/telemetry/query_arguments.hpp"

namespace kelvanor::application::records::telemetry {

// Math channels use this form too: a definition named `grip` is selected as system "math" and name
// "grip". ChannelArgument spells its second key `channel` instead.
const RecordSpec<ChannelName>& ChannelName::spec() {
    static const auto spec = declare_record<ChannelName>(
        {.name = "ChannelName", .identity = "kelvanor_application::telemetry::ChannelName"},
        {application::field<&ChannelName::system, kinds::Text>("system"),
         application::field<&ChannelName::name, kinds::Text>("name")});
    return spec;
}

// To page through samples a caller raises `offset` by the `limit` it used: with a limit of 100,
// offsets 0, 100 and 200 give adjoining pages. Using the same `snapshot` keeps those pages on one
// state of the source. `math` is the only field that is marked as defaulted.
const RecordSpec<RawArguments>& RawArguments::spec() {
    static const auto spec = declare_record<RawArguments>(
        {.name = "RawArguments", .identity = "kelvanor_application::telemetry::RawArguments"},
        {application::field<&RawArguments::source, kinds::UuidText>("source"),
         application::field<&RawArguments::snapshot, kinds::Optional<kinds::UuidText>>("snapshot"),
         application::field<&RawArguments::offset, kinds::Usize>("offset"),
         application::field<&RawArguments::limit, kinds::Usize>("limit"),
         application::field<&RawArguments::channels, kinds::List<Record<ChannelName>>>("channels"),
         application::field<&RawArguments::math, kinds::List<Record<math::MathDefinition>>>(
             "math", {.defaulted = true,
                      .description = "Math channels defined for this request, selected as "
                                     "{\"system\":\"math\",\"name\":...}."})});
    return spec;
}

// `count` and `max_points` are separate limits: the first belongs with `offset` and sets the
// stretch to cover, the second bounds the points returned for it. The two must not be swapped,
// although they have the same kind.
const RecordSpec<PlotArguments>& PlotArguments::spec() {
    static const auto spec = declare_record<PlotArguments>(
        {.name = "PlotArguments", .identity = "kelvanor_application::telemetry::PlotArguments"},
        {application::field<&PlotArguments::source, kinds::UuidText>("source"),
         application::field<&PlotArguments::snapshot, kinds::Optional<kinds::UuidText>>("snapshot"),
         application::field<&PlotArguments::offset, kinds::Usize>("offset"),
         application::field<&PlotArguments::count, kinds::Usize>("count"),
         application::field<&PlotArguments::max_points, kinds::Usize>("max_points"),
         application::field<&PlotArguments::channels, kinds::List<Record<ChannelName>>>("channels"),
         application::field<&PlotArguments::math, kinds::List<Record<math::MathDefinition>>>(
             "math", {.defaulted = true,
                      .description = "Math channels defined for this request, selected as "
                                     "{\"system\":\"math\",\"name\":...}."})});
    return spec;
}

// Takes no channels and no math definitions, unlike the raw and plot queries. `sectors` has no
// default, so the caller has to state it either way.
const RecordSpec<LapArguments>& LapArguments::spec() {
    static const auto spec = declare_record<LapArguments>(
        {.name = "LapArguments", .identity = "kelvanor_application::telemetry::LapArguments"},
        {application::field<&LapArguments::source, kinds::UuidText>("source"),
         application::field<&LapArguments::snapshot, kinds::Optional<kinds::UuidText>>("snapshot"),
         application::field<&LapArguments::offset, kinds::Usize>("offset"),
         application::field<&LapArguments::limit, kinds::Usize>("limit"),
         application::field<&LapArguments::sectors, kinds::Bool>("sectors")});
    return spec;
}

// `types` and `text` are plain fields, while the value bounds and the unit can each hold no value,
// so a filter can bound values on one side only. EventArguments takes a list of these records.
const RecordSpec<EventFilter>& EventFilter::spec() {
    static const auto spec = declare_record<EventFilter>(
        {.name = "EventFilter", .identity = "kelvanor_application::telemetry::EventFilter"},
        {application::field<&EventFilter::types, kinds::List<kinds::Text>>("types"),
         application::field<&EventFilter::text, kinds::Text>("text"),
         application::field<&EventFilter::min_value, kinds::Optional<kinds::F64>>("min_value"),
         application::field<&EventFilter::max_value, kinds::Optional<kinds::F64>>("max_value"),
         application::field<&EventFilter::unit, kinds::Optional<kinds::Text>>("unit")});
    return spec;
}

// Shared by the lap, referenced and optimal exports, so a format added here shows up in the
// arguments of all three. The parameter only selects the overload.
const UnitEnumSpec& unit_enum_spec(ExportFormat) {
    static const UnitEnumSpec spec{.name = "ExportFormat",
                                   .identity = "kelvanor_application::telemetry::ExportFormat",
                                   .names = {"csv", "json"}};
    return spec;
}

}  // namespace kelvanor::application::records::telemetry
